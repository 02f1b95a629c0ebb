#include "cluster/standardise.h"

namespace grovan {

namespace {

long cellOf(const Workspace& ws, long i, long j) { return i + (j - 1) * ws.CASE_COUNT; }

// The sums are stored after every addition, each variable's values being
// added in case order.
void sumColumns(Workspace& ws) {
  for (long i = 1; i <= ws.CASE_COUNT; ++i) {
    for (long j = 1; j <= ws.VARIABLE_COUNT; ++j) {
      ws.columnMean(j) = store(Extended{ws.columnMean(j)} + ws.dataMatrix(cellOf(ws, i, j)));
    }
  }
}

void sumSquares(Workspace& ws) {
  for (long i = 1; i <= ws.CASE_COUNT; ++i) {
    for (long j = 1; j <= ws.VARIABLE_COUNT; ++j) {
      const Extended difference = Extended{ws.dataMatrix(cellOf(ws, i, j))} - ws.columnMean(j);
      ws.columnSd(j) = store(difference * difference + ws.columnSd(j));
    }
  }
}

}  // namespace

void standardiseVariables(Workspace& ws) {
  for (long j = 1; j <= ws.VARIABLE_COUNT; ++j) {
    ws.columnSd(j) = 0;
    ws.columnMean(j) = 0;
  }
  sumColumns(ws);
  for (long j = 1; j <= ws.VARIABLE_COUNT; ++j) {
    ws.columnMean(j) = store(divide(ws.columnMean(j), ws.CASE_COUNT));
  }
  sumSquares(ws);
  for (long j = 1; j <= ws.VARIABLE_COUNT; ++j) {
    ws.columnSd(j) = store(squareRoot(divide(ws.columnSd(j), ws.CASE_COUNT - 1)));
    for (long i = 1; i <= ws.CASE_COUNT; ++i) {
      Real32& value = ws.dataMatrix(cellOf(ws, i, j));
      value = store(divide(Extended{value} - ws.columnMean(j), ws.columnSd(j)));
    }
  }
}

}  // namespace grovan
