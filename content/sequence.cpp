#include "content/sequence.h"

#include "image/save_range.h"

namespace zeth {

YamahaAxkSequence::YamahaAxkSequence(const YamahaAxkFile& plain) : YamahaAxkFile(plain) {}

int YamahaAxkSequence::load() {
    contentLoaded = true;
    return 0;
}

void YamahaAxkSequence::print(FILE* stream, bool detailed, unsigned indent) {
    if (detailed) {
        printDetailedLine(stream, indent);
        return;
    }
    load();
    char size[32];
    formatSize(dataLength(), size);
    printIndent(stream, indent);
    std::fprintf(stream, "-> Sequence '%s' (%s)\n", name(), size);
}

}  // namespace zeth
