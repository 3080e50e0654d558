// SPDX-License-Identifier: MIT
#include "content/samplebank.h"

#include "content/sample.h"
#include "disk/volume.h"
#include "image/unexpected_error.h"

namespace zeth {

YamahaAxkSamplebank::YamahaAxkSamplebank(const YamahaAxkFile& plain)
    : YamahaAxkSampleBase(plain, YamahaAxkSampleParameters::SamplebankBase) {}

void YamahaAxkSamplebank::clear() {
    samples.clear();
    contentLoaded = false;
}

int YamahaAxkSamplebank::load() {
    if (contentLoaded) return 0;
    if (!volume) raiseUnexpectedError();
    volume->load();
    parameterBlock->load();
    FileImageBase& data = *source();
    data.seek(MemberCountOffset, SeekSet);
    storedMemberCount = readU8(data);
    // A retry after a failed load starts the member list afresh.
    samples.clear();
    for (unsigned i = 0; i < storedMemberCount; ++i) {
        data.seek(FirstMemberOffset + MemberEntrySize * i, SeekSet);
        char memberName[17] = {};
        readU8Array(data, reinterpret_cast<uint8_t*>(memberName), 16);
        readU32(data);
        auto found = volume->samplesByName.find(memberName);
        if (found == volume->samplesByName.end() || !found->second) raiseUnexpectedError();
        YamahaAxkSample* member = found->second;
        samples.push_back(member);
        member->load();
        if (member->corrupt) corrupt = true;
    }
    contentLoaded = true;
    return 0;
}

unsigned YamahaAxkSamplebank::sampleCount() {
    load();
    return unsigned(samples.size());
}

YamahaAxkSample* YamahaAxkSamplebank::sample(unsigned i) {
    load();
    return samples[i];
}

uint64_t YamahaAxkSamplebank::displaySize() {
    load();
    uint64_t size = dataLength();
    for (YamahaAxkSample* member : samples) size += member->displaySize();
    return size;
}

void YamahaAxkSamplebank::print(FILE* stream, bool detailed, unsigned indent) {
    char size[32];
    if (!beginSummaryLine(stream, detailed, indent, size)) return;
    std::fprintf(stream, "-> Samplebank '%s' (%s)\n", name(), size);
}

}  // namespace zeth
