// SPDX-License-Identifier: MIT
#include "image/udisks_drive.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace zeth {

namespace {

// Obtains a read-only descriptor for a block device from the UDisks2 service over the system
// D-Bus. openThroughUdisks() takes the device number from the path, finds the service's object
// with that number, calls its open method and checks the descriptor that comes back. A step that
// fails ends the request, and the UdisksOpening returned says why. The lookup and the open call
// block, but both watch the caller's UdisksCancellation. GLib objects sit in unique_ptr wrappers,
// so early returns release them.
constexpr const char* Service = "org.freedesktop.UDisks2";
constexpr const char* ServiceRoot = "/org/freedesktop/UDisks2";
constexpr const char* BlockInterface = "org.freedesktop.UDisks2.Block";
constexpr int LookupTimeoutMilliseconds = 15000;
// GDBus takes G_MAXINT as no timeout at all, so ending such a call from this side needs a
// cancellation.
constexpr int PromptTimeoutMilliseconds = G_MAXINT;  // a password prompt waits for the person

struct ConnectionClose {
    void operator()(GDBusConnection* bus) const {
        // Closing waits until the connection is shut, and its errors are ignored; the reference is
        // dropped only afterwards.
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
};
using BusPtr = std::unique_ptr<GDBusConnection, ConnectionClose>;
// unique_ptr does not call its deleter for null, so none of these deleters has to check for it.
struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
struct FdListUnref {
    void operator()(GUnixFDList* list) const { g_object_unref(list); }
};
using FdListPtr = std::unique_ptr<GUnixFDList, FdListUnref>;

// A connection of this request's own rather than the process-wide shared one: it follows the
// bus address of the moment and leaves no connection behind.
BusPtr connectSystemBus() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!address) {
        g_clear_error(&error);
        return nullptr;
    }
    // The message-bus flag makes GDBus send the initial Hello, without which the bus accepts no
    // other calls from a client.
    const auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, &error);
    g_free(address);
    // Does nothing when no error was set, so success and failure share this path; a failed
    // connection comes back as an empty BusPtr.
    g_clear_error(&error);
    return BusPtr(bus);
}

std::string remoteErrorName(const GError* error) {
    gchar* name = g_dbus_error_get_remote_error(error);
    // An error that did not come from the remote side has no name; the empty text matches no entry
    // in answerFor() and ends as Failed.
    std::string text = name ? name : "";
    g_free(name);
    return text;
}

// The service's message without the D-Bus error name GDBus puts in front of it.
std::string plainMessage(GError* error) {
    // This edits the error itself, and the prefix it removes can be the one place that holds the
    // remote name, so remoteErrorName() has to run first.
    g_dbus_error_strip_remote_error(error);
    return error->message ? error->message : "";
}

UdisksAnswer answerFor(const std::string& errorName) {
    static const struct {
        const char* name;
        UdisksAnswer answer;
    } known[] = {
        {"org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain", UdisksAnswer::NeedsAuthorisation},
        {"org.freedesktop.UDisks2.Error.NotAuthorizedDismissed", UdisksAnswer::Cancelled},
        {"org.freedesktop.UDisks2.Error.NotAuthorized", UdisksAnswer::Refused},
        {"org.freedesktop.DBus.Error.ServiceUnknown", UdisksAnswer::Unavailable},
        {"org.freedesktop.DBus.Error.NameHasNoOwner", UdisksAnswer::Unavailable},
        {"org.freedesktop.DBus.Error.Spawn.ServiceNotFound", UdisksAnswer::Unavailable},
        {"org.freedesktop.DBus.Error.UnknownObject", UdisksAnswer::Unavailable},
    };
    // Whole names are compared, so NotAuthorized does not also catch the longer names that begin
    // with it.
    for (const auto& entry : known)
        if (errorName == entry.name) return entry.answer;
    return UdisksAnswer::Failed;
}

UdisksOpening failure(UdisksAnswer answer, GError* error) {
    UdisksOpening opening;
    opening.answer = answer;
    if (error) opening.message = plainMessage(error);
    return opening;
}

// The object path of the service's block object for the device number, or empty.
std::string blockObjectFor(GDBusConnection* bus, dev_t device, GCancellable* cancel, UdisksOpening& problem) {
    GError* error = nullptr;
    // One call returns all objects with their interfaces and properties, so the search below needs
    // no further round trips.
    VariantPtr reply(g_dbus_connection_call_sync(bus, Service, ServiceRoot, "org.freedesktop.DBus.ObjectManager",
                                                 "GetManagedObjects", nullptr, G_VARIANT_TYPE("(a{oa{sa{sv}}})"),
                                                 G_DBUS_CALL_FLAGS_NONE, LookupTimeoutMilliseconds, cancel, &error));
    if (!reply) {
        ErrorPtr owned(error);
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        // Apart from a cancel, any failure here counts as Unavailable, whatever its name: without
        // the list no drive can be asked for.
        problem = failure(cancelled ? UdisksAnswer::Cancelled : UdisksAnswer::Unavailable, error);
        return "";
    }
    VariantPtr objects(g_variant_get_child_value(reply.get(), 0));
    GVariantIter iter;
    g_variant_iter_init(&iter, objects.get());
    const gchar* path = nullptr;
    GVariant* interfaces = nullptr;
    // `&o` borrows the path from the reply, while `@` hands over a new reference to the
    // interfaces, which the wrapper below must release in each round.
    while (g_variant_iter_next(&iter, "{&o@a{sa{sv}}}", &path, &interfaces)) {
        VariantPtr ownedInterfaces(interfaces);
        VariantPtr block(g_variant_lookup_value(interfaces, BlockInterface, G_VARIANT_TYPE_VARDICT));
        guint64 number = 0;
        // Matching by number rather than by name lets a link to the device work too. Objects
        // without a block interface are passed over. The path is copied into the returned string
        // before the reply that holds it is freed.
        if (block && g_variant_lookup(block.get(), "DeviceNumber", "t", &number) && number == guint64(device))
            return path;
    }
    problem = UdisksOpening();  // the service does not manage this device
    return "";
}

// OpenDevice("r", options), or on a daemon without it OpenForBackup(options); the reply
// carries the descriptor in its fd list.
VariantPtr callOpen(GDBusConnection* bus, const std::string& object, Authorisation authorisation,
                    GCancellable* cancel, GUnixFDList** fds, GError** error) {
    const bool mayAsk = authorisation == Authorisation::MayAsk;
    const auto flags = mayAsk ? G_DBUS_CALL_FLAGS_ALLOW_INTERACTIVE_AUTHORIZATION : G_DBUS_CALL_FLAGS_NONE;
    const int timeout = mayAsk ? PromptTimeoutMilliseconds : LookupTimeoutMilliseconds;
    for (const char* method : {"OpenDevice", "OpenForBackup"}) {
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        // Without permission to ask, the service is told so in the options as well as by the
        // absent call flag.
        if (!mayAsk) g_variant_builder_add(&options, "{sv}", "auth.no_user_interaction", g_variant_new_boolean(TRUE));
        // g_variant_new consumes the builder and the call takes over the floating arguments, so
        // both are built afresh for each method and neither is freed here.
        GVariant* arguments = std::strcmp(method, "OpenDevice") == 0
                                  ? g_variant_new("(sa{sv})", "r", &options)
                                  : g_variant_new("(a{sv})", &options);
        VariantPtr reply(g_dbus_connection_call_with_unix_fd_list_sync(bus, Service, object.c_str(), BlockInterface,
                                                                       method, arguments, G_VARIANT_TYPE("(h)"), flags,
                                                                       timeout, nullptr, fds, cancel, error));
        // Only an unknown method leads to the second name. A refusal or a dismissed prompt returns
        // at once, so the person is not asked twice.
        if (reply || !g_error_matches(*error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) return reply;
        // GLib expects an empty error slot at the start of the next call.
        g_clear_error(error);
    }
    return nullptr;
}

UdisksAnswer answerForError(const GError* error) {
    // A cancel is raised locally by GIO and carries no remote name, so it must be recognised
    // before the table is searched.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return UdisksAnswer::Cancelled;
    return answerFor(remoteErrorName(error));
}

// The service's descriptor is trusted only as far as it can be checked: the device asked for,
// open for reading only.
bool isReadOnlyDevice(int fd, dev_t device) {
    struct stat info {};
    // Should fcntl fail, its -1 masked with O_ACCMODE is not O_RDONLY, so the descriptor is turned
    // down.
    return ::fstat(fd, &info) == 0 && S_ISBLK(info.st_mode) && info.st_rdev == device &&
           (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY;
}

}  // namespace

UdisksCancellation::UdisksCancellation() : cancellable(g_cancellable_new()) {}

// openThroughUdisks() borrows this object without taking a reference, so the UdisksCancellation
// must outlive the call it was given to.
UdisksCancellation::~UdisksCancellation() { g_object_unref(static_cast<GCancellable*>(cancellable)); }

// May be called from another thread while a request blocks. The state stays set, so a later lookup
// with the same object is cancelled too.
void UdisksCancellation::cancel() { g_cancellable_cancel(static_cast<GCancellable*>(cancellable)); }

bool UdisksCancellation::cancelled() const {
    return g_cancellable_is_cancelled(static_cast<GCancellable*>(cancellable));
}

UdisksOpening openThroughUdisks(const std::string& devicePath, Authorisation authorisation,
                                const UdisksCancellation* cancellation) {
    struct stat info {};
    // stat follows links, so `info` describes the device itself; its number serves both the lookup
    // and the final check. An image file or a missing path stops here, before the bus is
    // contacted.
    if (::stat(devicePath.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return UdisksOpening();
    BusPtr bus = connectSystemBus();
    if (!bus) return UdisksOpening();

    GCancellable* cancel = cancellation ? static_cast<GCancellable*>(cancellation->handle()) : nullptr;
    UdisksOpening opening;
    // On failure `opening` has been filled with the reason; on success it is untouched and is
    // completed at the end.
    const std::string object = blockObjectFor(bus.get(), info.st_rdev, cancel, opening);
    if (object.empty()) return opening;

    GError* error = nullptr;
    GUnixFDList* fds = nullptr;
    VariantPtr reply = callOpen(bus.get(), object, authorisation, cancel, &fds, &error);
    // Taken over before the reply is looked at, so the list is released on every way out.
    FdListPtr ownedFds(fds);
    if (!reply) {
        ErrorPtr owned(error);
        // The answer is worked out before failure() runs, and so before the message loses the
        // error name it may be read from.
        return failure(answerForError(error), error);
    }
    gint32 index = -1;
    g_variant_get(reply.get(), "(h)", &index);
    // The reply carries an index into the list, not a descriptor. g_unix_fd_list_get returns a
    // duplicate, which stays open after the list is released.
    const int fd = ownedFds ? g_unix_fd_list_get(ownedFds.get(), index, &error) : -1;
    if (fd < 0) {
        ErrorPtr owned(error);
        return failure(UdisksAnswer::Failed, error);
    }
    // A descriptor that does not pass is closed here, because the caller gets -1 and could not
    // close it.
    if (!isReadOnlyDevice(fd, info.st_rdev)) {
        ::close(fd);
        return UdisksOpening{UdisksAnswer::Failed, -1, "the disk service gave no read-only drive"};
    }
    opening.answer = UdisksAnswer::Opened;
    // From here on the caller owns the descriptor and has to close it.
    opening.fd = fd;
    return opening;
}

}  // namespace zeth
