// A little memory kept back for the end of the program.
//
// When memory runs out, ending the program well needs some of it: the
// exception that carries std::bad_alloc to the top, the report of "Out of
// memory" and the unwinding on the way.  The reserve is taken at start-up;
// the first allocation that fails gives it back to the allocator before
// std::bad_alloc is thrown, so that the way out finds what it needs.  A
// failure after that throws as usual.
#pragma once

namespace grovan {

// Takes the reserve and sets the new-handler that gives it back.  Returns
// false, and changes nothing, when even the reserve cannot be had: memory
// has run out before the program could begin.
bool takeMemoryReserve();

}  // namespace grovan
