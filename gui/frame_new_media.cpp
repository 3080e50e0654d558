// SPDX-License-Identifier: MIT
// New disks and floppies put together in the window: made from the File menu, filled by
// dragging from open media and dropping files from the file manager, edited from the context
// menu and the keys F2 and Delete, written whole as an image file, saved as a manifest, and
// never closed with unwritten changes without asking.

#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include <algorithm>

#include "browse/node_path.h"
#include "disk/element.h"
#include "gui/frame.h"
#include "gui/ids.h"
#include "gui/new_medium_write.h"

namespace zeth {

namespace {

constexpr const char* NewMediumCaption = "New medium";
const char* const DiskImageFilter = "Disk image (*.bin)|*.bin|All files (*.*)|*.*";
const char* const FloppyImageFilter = "Floppy image (*.img)|*.img|All files (*.*)|*.*";
const char* const ManifestFilter = "Manifest (*.json)|*.json|All files (*.*)|*.*";
constexpr const char* MakingDisksPage = "newmedia.html";
constexpr long SaveStyle = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;

std::string chooseOutput(wxWindow* parent, const wxString& title, const wxString& file, const wxString& filter) {
    wxFileDialog dialog(parent, title, "", file, filter, SaveStyle, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK) return "";
    return fileSystemPath(dialog.GetPath());
}

bool isCopyable(const wxYamahaAxkTreeNode& node) {
    YamahaAxkElement* element = node.nodeKind == NodeElement ? node.element : nullptr;
    if (!element) return false;
    return element->asSample() || element->asSamplebank() || element->asProgram() || element->kind() == KindVolume;
}

// The image file the user chooses for the new medium, or empty.
std::string chooseImageFile(wxWindow* parent, const NewMediumSession& session) {
    const bool floppy = session.kind() == DraftKind::Floppy;
    return chooseOutput(parent, floppy ? "Write Floppy Image" : "Write Disk Image",
                        displayText(session.name() + (floppy ? ".img" : ".bin")),
                        floppy ? FloppyImageFilter : DiskImageFilter);
}

const char* writeLabel(DraftKind kind) {
    return kind == DraftKind::Floppy ? "&Write Floppy Image...\tCtrl-S" : "&Write Disk Image...\tCtrl-S";
}

}  // namespace

void wxYamahaAxkFrame::buildNewMediumCommands() {
    wxMenu* fileMenu = menuBar->GetMenu(menuBar->FindMenu("File"));
    size_t position = 0;
    fileMenu->FindChildItem(IdOpenArchive, &position);
    fileMenu->Insert(++position, IdNewDiskImage, "&New Disk Image...", "Put a new disk for the sampler together");
    fileMenu->Insert(++position, IdNewFloppyImage, "New &Floppy Image...", "Put a new floppy for the sampler together");
    fileMenu->FindChildItem(IdSaveDiskImage, &position);
    fileMenu->Insert(++position, IdSaveManifest, "Save as &Manifest...",
                     "Save the new medium as the manifest the command-line tool makes it from");
    fileMenu->Insert(++position, IdCloseNewMedium, "&Close New Medium\tCtrl-W", "Close the new medium");
    Bind(wxEVT_MENU, &wxYamahaAxkFrame::onNewMedium, this, IdNewDiskImage, IdNewFloppyImage);
    Bind(wxEVT_MENU, &wxYamahaAxkFrame::onSaveManifest, this, IdSaveManifest);
    Bind(wxEVT_MENU, &wxYamahaAxkFrame::onCloseNewMedium, this, IdCloseNewMedium);
    Bind(wxEVT_MENU, &wxYamahaAxkFrame::onNewMediumEdit, this, IdAddPartition, IdRemoveFromNewMedium);
    for (int id : {IdSaveManifest, IdCloseNewMedium})
        Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
            event.Enable(currentNode && browseTree.newMediumOf(*currentNode));
        }, id);
    // On a new medium "Save Disk Image..." writes it; bound after the usual enabling, so found first.
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
        NewMediumSession* session = currentNode ? browseTree.newMediumOf(*currentNode) : nullptr;
        if (dynamic_cast<wxMenu*>(event.GetEventObject()))
            event.SetText(session ? writeLabel(session->kind()) : "&Save Disk Image...\tCtrl-S");
        if (!session) return event.Skip();
        event.Enable(true);
    }, IdSaveDiskImage);
    wxMenu* helpMenu = menuBar->GetMenu(menuBar->GetMenuCount() - 1);
    helpMenu->Append(IdHelpMakingDisks, "&Making Disks for the Sampler",
                     "How new disks and floppies are made, written and put on the sampler");
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
        onHelp(event);  // the book and its window, or a box saying why not
        if (helpController && helpController->GetFrame()) helpController->Display(MakingDisksPage);
    }, IdHelpMakingDisks);
    Bind(wxEVT_CLOSE_WINDOW, &wxYamahaAxkFrame::onClose, this);
    treePane->Bind(wxEVT_KEY_DOWN, &wxYamahaAxkFrame::onNewMediumKey, this);
    listPane->Bind(wxEVT_KEY_DOWN, &wxYamahaAxkFrame::onNewMediumKey, this);
}

void wxYamahaAxkFrame::onNewMedium(wxCommandEvent& event) {
    makeNewMedium(event.GetId() == IdNewFloppyImage ? DraftKind::Floppy : DraftKind::Disk);
}

wxYamahaAxkTreeNode* wxYamahaAxkFrame::makeNewMedium(DraftKind kind) {
    const bool floppy = kind == DraftKind::Floppy;
    const int number = floppy ? newFloppies + 1 : newDisks + 1;
    auto session = std::make_unique<NewMediumSession>(
        (floppy ? "New Floppy " : "New Disk ") + std::to_string(number), floppy ? newFloppyDraft() : newDiskDraft());
    Outcome<std::unique_ptr<OpenedMedium>> made;
    {
        wxBusyCursor busy;
        made = session->medium();
    }
    if (!made.ok()) {
        showResult(NewMediumCaption, made.result());
        return nullptr;
    }
    (floppy ? newFloppies : newDisks) = number;
    wxYamahaAxkTreeNode* entry = browseTree.addNewMedium(std::move(session), std::move(made.value));
    treePane->showNewChild(*entry);
    treePane->selectAndExpand(*entry);
    return entry;
}

bool wxYamahaAxkFrame::editNewMedium(wxYamahaAxkTreeNode& node, const DraftEdit& edit) {
    wxYamahaAxkTreeNode* entry = browseTree.newMediumEntryOf(node);
    NewMediumSession* session = browseTree.newMediumOf(node);
    if (!entry || !session) return false;
    const NodeInDraft place = placeOfNode(session->draft(), *entry, node);
    // The shown node's place, shown again where its path no longer leads (renamed, removed).
    const NodeInDraft shownPlace = currentNode ? placeOfNode(session->draft(), *entry, *currentNode) : NodeInDraft{};
    Outcome<std::unique_ptr<OpenedMedium>> made;
    {
        wxBusyCursor busy;
        made = session->apply([&](NewMediumEditing& editing) { return edit(editing, place); });
    }
    // `node` may be gone from here on: the entry's nodes are made anew.
    if (made.value) showNewMediumAgain(*entry, std::move(made.value), shownPlace);
    if (!made.ok()) {
        showResult(NewMediumCaption, made.result());
        return false;
    }
    // The edit's sentence and what was changed on the way in (a name cut, a sound resampled).
    std::string sentence = made.message;
    std::replace(sentence.begin(), sentence.end(), '\n', ' ');
    SetStatusText(displayText(sentence));
    return true;
}

void wxYamahaAxkFrame::showNewMediumAgain(wxYamahaAxkTreeNode& entry, std::unique_ptr<OpenedMedium> medium,
                                          const NodeInDraft& shownPlace) {
    const bool shownHere = currentNode && browseTree.newMediumEntryOf(*currentNode) == &entry;
    const std::string shownPath = shownHere ? nodePathOf(*currentNode) : "";

    const bool expanded = treePane->isExpanded(entry);
    if (shownHere || (treePane->selectedNode() && browseTree.newMediumEntryOf(*treePane->selectedNode()) == &entry)) {
        setCurrentNode(nullptr);
        treePane->selectQuietly(entry);
        listPane->clearRows();
        panelPane->forgetPictures();  // the old medium's elements go
    }
    treePane->removeChildItems(entry);
    browseTree.replaceNewMedium(entry, std::move(medium));
    treePane->showLabel(entry);
    prepareNode(entry);
    if (expanded || shownHere) treePane->expand(entry);
    if (!shownHere) return;
    Outcome<BrowseNode*> again = resolveNodePath(entry, shownPath);
    BrowseNode* shown = again.ok() && again.value ? again.value : nullptr;
    NewMediumSession* session = browseTree.newMediumOf(entry);
    if (!shown && session) guardReading(&entry, [&] { shown = nodeOfPlace(session->draft(), entry, shownPlace); });
    if (!shown) shown = &entry;
    // A node the tree does not show (a sample in the list) is shown as its row.
    BrowseNode* inTree = shown;
    while (inTree != &entry && !inTree->inTree) inTree = inTree->parentNode;
    if (!treePane->ensureItem(*inTree)) return showNode(&entry);
    treePane->selectAndExpand(*inTree);
    if (inTree != shown) makeNodeCurrent(*shown, listPane);
}

void wxYamahaAxkFrame::showFreeSpace(const wxYamahaAxkTreeNode* node) {
    wxYamahaAxkTreeNode* entry = node ? browseTree.newMediumEntryOf(*node) : nullptr;
    NewMediumSession* session = node ? browseTree.newMediumOf(*node) : nullptr;
    if (!entry || !session) return;
    const NewMediumDraft& draft = session->draft();
    // A node of a disk's partition says the partition's space; the medium and a floppy the whole.
    std::optional<size_t> partition;
    for (const wxYamahaAxkTreeNode* at = node; draft.kind == DraftKind::Disk && at && at != entry; at = at->parentNode) {
        const NodeInDraft place = placeOfNode(draft, *entry, *at);
        if (place.level == DraftLevel::Outside) continue;
        if (place.place.partition < draft.partitions.size()) partition = place.place.partition;
        break;
    }
    const std::string free = freeSpaceText(draft, partition);
    const std::string where = partition ? ", partition '" + draft.partitions[*partition].name + "'" : "";
    if (!free.empty()) SetStatusText(displayText(session->name() + where + ": " + free));
}

bool wxYamahaAxkFrame::addPartition(wxYamahaAxkTreeNode& node) {
    return editNewMedium(node, [](NewMediumEditing& editing, const NodeInDraft&) {
        return editing.addPartition().result();
    });
}

bool wxYamahaAxkFrame::addVolume(wxYamahaAxkTreeNode& node) {
    return editNewMedium(node, [](NewMediumEditing& editing, const NodeInDraft& at) {
        if (at.level == DraftLevel::Outside) return BrowseResult::failed("Choose the partition to add a volume to.");
        return editing.addVolume(at.place.partition).result();
    });
}

bool wxYamahaAxkFrame::renameInNewMedium(wxYamahaAxkTreeNode& node, const std::string& name) {
    return editNewMedium(node, [&name](NewMediumEditing& editing, const NodeInDraft& at) {
        switch (at.level) {
            case DraftLevel::Partition: return editing.renamePartition(at.place.partition, name);
            case DraftLevel::Volume: return editing.renameVolume(at.place, name);
            case DraftLevel::Item: return editing.renameItem(at.place, name);
            default: return BrowseResult::failed("Only partitions, volumes and what was added to them can be renamed.");
        }
    });
}

bool wxYamahaAxkFrame::removeFromNewMedium(wxYamahaAxkTreeNode& node) {
    return editNewMedium(node, [](NewMediumEditing& editing, const NodeInDraft& at) {
        switch (at.level) {
            case DraftLevel::Partition: return editing.removePartition(at.place.partition);
            case DraftLevel::Volume: return editing.removeVolume(at.place);
            case DraftLevel::Item: return editing.removeItem(at.place);
            default: return BrowseResult::failed("Only partitions, volumes and what was added to them can be removed.");
        }
    });
}

bool wxYamahaAxkFrame::dropNode(wxYamahaAxkTreeNode& dragged, wxYamahaAxkTreeNode& target) {
    if (!browseTree.newMediumOf(target)) return false;
    if (browseTree.newMediumOf(dragged)) {
        showResult(NewMediumCaption, BrowseResult::failed("Drag from a disk or archive that is open: what a new medium "
                                                          "holds is copied from there."));
        return false;
    }
    OpenedMedium* source = browseTree.mediumOf(dragged);
    if (!source || !isCopyable(dragged)) {
        showResult(NewMediumCaption, BrowseResult::failed("Only samples, samplebanks, programs and whole volumes can be "
                                                          "copied into a new medium."));
        return false;
    }
    const std::string nodePath = nodePathOf(dragged);
    wxYamahaAxkTreeNode* entry = browseTree.newMediumEntryOf(target);
    return editNewMedium(target, [&](NewMediumEditing& editing, const NodeInDraft&) {
        const std::optional<DraftPlace> volume = volumeForDrop(editing.draft(), *entry, target);
        if (!volume) return BrowseResult::failed("Add a volume first: copies go into a volume.");
        return editing.addCopy(*volume, *source, nodePath);
    });
}

bool wxYamahaAxkFrame::takesDroppedFiles(const wxYamahaAxkTreeNode& target) {
    return browseTree.newMediumOf(target) != nullptr;
}

bool wxYamahaAxkFrame::dropFiles(wxYamahaAxkTreeNode& target, const std::vector<std::string>& paths) {
    wxYamahaAxkTreeNode* entry = browseTree.newMediumEntryOf(target);
    if (!entry) return false;
    return editNewMedium(target, [&](NewMediumEditing& editing, const NodeInDraft&) {
        const std::optional<DraftPlace> volume = volumeForDrop(editing.draft(), *entry, target);
        if (!volume) return BrowseResult::failed("Add a volume first: files go into a volume.");
        return editing.addFiles(*volume, paths);
    });
}

bool wxYamahaAxkFrame::writeNewMediumTo(wxYamahaAxkTreeNode& node, const std::string& path) {
    wxYamahaAxkTreeNode* entry = browseTree.newMediumEntryOf(node);
    NewMediumSession* session = browseTree.newMediumOf(node);
    if (!entry || !session) return false;
    std::vector<std::string> notes;
    const BrowseResult written = writeNewMediumShowingProgress(*this, session->draft(), path, notes);
    if (written.kind == BrowseResult::Kind::Cancelled) {
        SetStatusText(displayText(written.message));
        return false;
    }
    if (!written.ok()) {
        showResult(NewMediumCaption, written);
        return false;
    }
    session->written(path);
    entry->label = session->label();
    treePane->showLabel(*entry);
    SetStatusText("Written: " + displayText(path));
    return true;
}

void wxYamahaAxkFrame::onWriteNewMedium() {
    NewMediumSession* session = currentNode ? browseTree.newMediumOf(*currentNode) : nullptr;
    if (!session) return;
    const std::string path = chooseImageFile(this, *session);
    if (!path.empty()) writeNewMediumTo(*currentNode, path);
}

bool wxYamahaAxkFrame::saveManifestTo(wxYamahaAxkTreeNode& node, const std::string& path) {
    NewMediumSession* session = browseTree.newMediumOf(node);
    if (!session) return false;
    const BrowseResult saved = writeManifest(session->draft(), path);
    if (!saved.ok()) {
        showResult(NewMediumCaption, saved);
        return false;
    }
    SetStatusText("Manifest saved: " + displayText(path));
    return true;
}

void wxYamahaAxkFrame::onSaveManifest(wxCommandEvent&) {
    NewMediumSession* session = currentNode ? browseTree.newMediumOf(*currentNode) : nullptr;
    if (!session) return;
    const std::string path =
        chooseOutput(this, "Save as Manifest", displayText(session->name() + ".json"), ManifestFilter);
    if (!path.empty()) saveManifestTo(*currentNode, path);
}

bool wxYamahaAxkFrame::mayLeaveUnwritten(wxYamahaAxkTreeNode& entry) {
    NewMediumSession* session = browseTree.newMediumOf(entry);
    if (!session || !session->unwritten()) return true;
    wxMessageDialog question(this,
                             displayText("'" + session->name() + "' has changes that are in no image file yet."),
                             "Close " + displayText(session->name()), wxYES_NO | wxCANCEL | wxICON_QUESTION);
    question.SetExtendedMessage("Write them before closing, or discard them?");
    question.SetYesNoCancelLabels(session->kind() == DraftKind::Floppy ? "&Write Floppy Image..." : "&Write Disk Image...",
                                  "&Discard", "&Cancel");
    switch (question.ShowModal()) {
        case wxID_NO: return true;
        case wxID_YES: {
            const std::string path = chooseImageFile(this, *session);
            return !path.empty() && writeNewMediumTo(entry, path);
        }
        default: return false;
    }
}

bool wxYamahaAxkFrame::closeNewMedium(wxYamahaAxkTreeNode& node) {
    wxYamahaAxkTreeNode* entry = browseTree.newMediumEntryOf(node);
    if (!entry || !mayLeaveUnwritten(*entry)) return false;
    const wxYamahaAxkTreeNode* selected = treePane->selectedNode();
    if ((currentNode && browseTree.newMediumEntryOf(*currentNode) == entry) ||
        (selected && browseTree.newMediumEntryOf(*selected) == entry)) {
        setCurrentNode(nullptr);
        treePane->selectQuietly(*imagesNode);
        listPane->clearRows();
        panelPane->forgetPictures();
    }
    treePane->removeChildItems(*entry);
    treePane->Delete(treePane->itemOf(*entry));
    browseTree.closeNewMedium(*entry);
    showNode(imagesNode);
    return true;
}

void wxYamahaAxkFrame::onCloseNewMedium(wxCommandEvent&) {
    if (currentNode) closeNewMedium(*currentNode);
}

void wxYamahaAxkFrame::onClose(wxCloseEvent& event) {
    if (event.CanVeto())
        for (wxYamahaAxkTreeNode* entry : browseTree.newMediumEntries())
            if (!mayLeaveUnwritten(*entry)) return event.Veto();
    event.Skip();
}

void wxYamahaAxkFrame::askRename(wxYamahaAxkTreeNode& node) {
    NewMediumSession* session = browseTree.newMediumOf(node);
    wxYamahaAxkTreeNode* entry = browseTree.newMediumEntryOf(node);
    if (!session || !entry) return;
    const NodeInDraft at = placeOfNode(session->draft(), *entry, node);
    const NewMediumDraft& draft = session->draft();
    std::string name;
    switch (at.level) {
        case DraftLevel::Partition: name = draft.partitions[at.place.partition].name; break;
        case DraftLevel::Volume: name = draft.partitions[at.place.partition].volumes[at.place.volume].name; break;
        case DraftLevel::Item:
            name = draftItemName(draft.partitions[at.place.partition].volumes[at.place.volume].items[at.place.item]);
            break;
        default: return;
    }
    wxTextEntryDialog dialog(this, "New name (at most 16 characters):", "Rename", displayText(name));
    dialog.SetMaxLength(int(LongestName));
    if (dialog.ShowModal() != wxID_OK) return;
    renameInNewMedium(node, dialog.GetValue().utf8_string());  // what the sampler cannot show is refused
}

void wxYamahaAxkFrame::onNewMediumEdit(wxCommandEvent& event) {
    if (!currentNode) return;
    switch (event.GetId()) {
        case IdAddPartition: addPartition(*currentNode); break;
        case IdAddVolume: addVolume(*currentNode); break;
        case IdRenameInNewMedium: askRename(*currentNode); break;
        default: removeFromNewMedium(*currentNode); break;
    }
}

void wxYamahaAxkFrame::onNewMediumKey(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const bool ours = (key == WXK_F2 || key == WXK_DELETE) && event.GetModifiers() == wxMOD_NONE;
    if (!ours || !currentNode || !browseTree.newMediumOf(*currentNode)) return event.Skip();
    if (key == WXK_F2) return askRename(*currentNode);
    removeFromNewMedium(*currentNode);
}

void wxYamahaAxkFrame::appendNewMediumCommands(wxMenu& menu, const wxYamahaAxkTreeNode& node) {
    NewMediumSession* session = browseTree.newMediumOf(node);
    wxYamahaAxkTreeNode* entry = browseTree.newMediumEntryOf(node);
    if (!session || !entry) return;
    const NodeInDraft at = placeOfNode(session->draft(), *entry, node);
    if (menu.GetMenuItemCount() > 0) menu.AppendSeparator();
    const bool disk = session->kind() == DraftKind::Disk;
    if (disk && (at.level == DraftLevel::Medium || at.level == DraftLevel::Partition))
        menu.Append(IdAddPartition, "Add &Partition");
    if (disk && at.level == DraftLevel::Partition) menu.Append(IdAddVolume, "Add &Volume");
    if (at.level == DraftLevel::Partition || at.level == DraftLevel::Volume || at.level == DraftLevel::Item) {
        menu.Append(IdRenameInNewMedium, "&Rename...\tF2");
        menu.Append(IdRemoveFromNewMedium, "Re&move\tDelete");
    }
    if (at.level == DraftLevel::Medium) {
        if (wxMenuItem* save = menu.FindItem(IdSaveDiskImage)) menu.Delete(save);  // this writes the new medium
        menu.Append(IdSaveDiskImage, writeLabel(session->kind()));
        menu.Append(IdSaveManifest, "Save as &Manifest...");
        menu.Append(IdCloseNewMedium, "&Close");
    }
}

}  // namespace zeth
