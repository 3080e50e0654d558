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
    damagedMembers.clear();
    loadState.reset();
}

int YamahaAxkSamplebank::load() {
    loadContent([&] { readMembers(); });
    return 0;
}

void YamahaAxkSamplebank::readMembers() {
    if (!volume) raiseUnexpectedError();
    volume->load();
    parameterBlock->load();
    FileImageBase& data = *source();
    data.seek(MemberCountOffset, SeekSet);
    storedMemberCount = readU8(data);
    samples.clear();
    damagedMembers.clear();
    for (unsigned i = 0; i < storedMemberCount; ++i) {
        data.seek(FirstMemberOffset + MemberEntrySize * i, SeekSet);
        char memberName[17] = {};
        readU8Array(data, reinterpret_cast<uint8_t*>(memberName), 16);
        readU32(data);
        auto found = volume->samplesByName.find(memberName);
        YamahaAxkSample* member = found == volume->samplesByName.end() ? nullptr : found->second;
        if (!member || !readsIntact([&] { member->load(); })) {
            damagedMembers.push_back({FileTypeSample, memberName});
            continue;
        }
        samples.push_back(member);
        if (member->corrupt) corrupt = true;
    }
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
