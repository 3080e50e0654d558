// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "tests/media/testmedia.h"
#include "writer/new_medium.h"

namespace testsupport {

// The files of a new item as one volume of the tests' media builder, each in its category and
// named as the sampler pads names, so that the program's own reader reads them back.
inline testmedia::Volume volumeOfItem(const zeth::NewItem& item, const std::string& name = "NEW") {
    testmedia::Volume volume(name);
    volume.namePadding = testmedia::NamePadding::Spaces;
    for (const zeth::ItemFile& file : item.files) {
        testmedia::Bytes bytes(size_t(file.content->size()));
        file.content->copy(0, bytes.data(), bytes.size());
        volume.category(zeth::categoryFolderOf(file.kind)).add(file.name, bytes);
    }
    return volume;
}

}  // namespace testsupport
