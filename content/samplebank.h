// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "content/damaged_member.h"
#include "content/sample_base.h"

namespace zeth {

class YamahaAxkSample;

// A named group of samples of the same volume with its own sample parameter block.
class YamahaAxkSamplebank : public YamahaAxkSampleBase {
public:
    static constexpr uint32_t MemberCountOffset = 324;
    static constexpr uint32_t FirstMemberOffset = 332;
    static constexpr uint32_t MemberEntrySize = 20;

    explicit YamahaAxkSamplebank(const YamahaAxkFile& plain);
    ~YamahaAxkSamplebank() override = default;

    void clear() override;
    void print(FILE* stream, bool detailed, unsigned indent) override;
    int fileType() override { return FileTypeSamplebank; }
    // Its own length plus the display size of every member, counted as often as listed.
    uint64_t displaySize() override;
    YamahaAxkSamplebank* asSamplebank() override { return this; }
    // Resolves the member names in the volume. A member that is not there or cannot be read is
    // listed in damagedMembers and the others are kept.
    int load() override;

    unsigned sampleCount();
    YamahaAxkSample* sample(unsigned i);
    uint8_t memberCount() const { return storedMemberCount; }

    std::vector<YamahaAxkSample*> samples;  // members in entry order, not owned
    std::vector<DamagedMember> damagedMembers;  // in entry order

private:
    void readMembers();
    uint8_t storedMemberCount = 0;
};

}  // namespace zeth
