#include "cli/unreadable_report.h"

#include "browse/opened_medium.h"

namespace zeth::cli {

bool reportUnreadableBlocks(OpenedMedium& medium) {
    (void)medium;  // filled in with the byte sources' record of unreadable blocks
    return false;
}

}  // namespace zeth::cli
