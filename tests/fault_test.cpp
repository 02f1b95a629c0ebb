// The fault address: stable under edits of other lines, distinct between
// places.
#include "core/fault.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <source_location>
#include <string>

// The same raise site twice, in two copies of one function: the second
// copy stands one line lower in the same file, as the first would after a
// line was added above it.  (#line gives both copies the same file and
// the lines they would have.)
namespace before {
#line 100 "probe.cpp"
std::source_location raiseSite() { return std::source_location::current(); }
}  // namespace before

namespace after {
#line 101 "probe.cpp"
std::source_location raiseSite() { return std::source_location::current(); }
}  // namespace after

// Other places: another function, and a second column of the first one.
namespace elsewhere {
#line 100 "probe.cpp"
std::source_location otherSite() { return std::source_location::current(); }
std::source_location twoSites(bool first) {
  return first ? std::source_location::current() : std::source_location::current();
}
}  // namespace elsewhere

#line 200 "other.cpp"
std::source_location raiseSiteInOtherFile() { return std::source_location::current(); }

namespace grovan {
namespace {

TEST(FaultAddress, IsEightUpperCaseHexadecimalDigitsAroundAColon) {
  const std::string address = faultAddress(before::raiseSite());
  ASSERT_EQ(address.size(), 9u);
  for (std::size_t k = 0; k < address.size(); ++k) {
    if (k == 4)
      EXPECT_EQ(address[k], ':');
    else
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(address[k])) ||
                  (address[k] >= 'A' && address[k] <= 'F'))
          << address;
  }
}

TEST(FaultAddress, SurvivesALineAddedAboveTheRaiseSite) {
  ASSERT_NE(before::raiseSite().line(), after::raiseSite().line());
  EXPECT_EQ(faultAddress(before::raiseSite()), faultAddress(after::raiseSite()));
}

TEST(FaultAddress, DifferentPlacesGiveDifferentDigits) {
  const std::set<std::string> addresses = {
      faultAddress(before::raiseSite()),       faultAddress(elsewhere::otherSite()),
      faultAddress(elsewhere::twoSites(true)), faultAddress(elsewhere::twoSites(false)),
      faultAddress(raiseSiteInOtherFile()),
  };
  EXPECT_EQ(addresses.size(), 5u);
}

TEST(FaultAddress, TheFaultCarriesTheAddressOfItsRaiseSite) {
  try {
    raiseFault(FaultCode::Overflow, before::raiseSite());
  } catch (const Fault& fault) {
    EXPECT_EQ(fault.code(), FaultCode::Overflow);
    EXPECT_EQ(faultAddress(fault.where()), faultAddress(before::raiseSite()));
  }
}

}  // namespace
}  // namespace grovan
