// The one message that ends an extraction in which entries failed: each failed entry's name
// (made visible, see VisibleText.h) with its reason, the first few only, then how many more.
#pragma once

#include <QString>
#include <vector>

#include "extract/Extraction.h"

namespace kestrune {

constexpr int kFailuresListed = 10;

QString FailureReport(const std::vector<TEntryResult>& Failures, int Listed = kFailuresListed);

}  // namespace kestrune
