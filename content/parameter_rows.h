// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "content/effects.h"

namespace zeth {

class YamahaAxkElement;
class YamahaAxkFile;

// One line of the parameter list: the parameter's name and its value, as 8-bit text the way
// it was read from the medium (the window converts it for display).
struct ParameterRow {
    std::string label;
    std::string value;
};

using ParameterRows = std::vector<ParameterRow>;

// Called once, before the rows of a corrupted file are returned, so that the caller can warn
// ("Warning: this file is corrupted!") in its own way.
using CorruptFileReport = std::function<void()>;

// The rows the parameter list shows for an element, in display order: a disk, a partition,
// a volume or a file; a directory, plain data or a null element have none. Building them loads
// the element; the unexpected error of a damaged element passes through.
ParameterRows elementRows(YamahaAxkElement* element, SamplerModel model, const CorruptFileReport& onCorrupt);

// The rows of a typed file; only programs depend on the sampler model.
ParameterRows fileRows(YamahaAxkFile* file, SamplerModel model, const CorruptFileReport& onCorrupt);

// The rows shown below fileRows when every parameter is asked for: each field of a sample's or
// samplebank's parameter block, or each easy-edit setting of a program, with its unit and in
// the sampler's words. Other files have none.
ParameterRows allParameterRows(YamahaAxkFile* file);

}  // namespace zeth
