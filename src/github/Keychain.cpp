#include "github/Keychain.h"

#include "BuildConfig.h"

#include <QByteArray>
#include <QStringDecoder>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <libsecret/secret.h>

namespace velkarin::Keychain {

namespace {

constexpr char itemLabel[] = "Velkarin GitHub token";

// service + account identify the item. DONT_MATCH_NAME: an item written by
// another tool (secret-tool, a keyring manager) with the same two attributes
// is found too, whatever schema name it carries.
const SecretSchema *schema()
{
    static const SecretSchema s = [] {
        SecretSchema init{};
        init.name = build::appId;
        init.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        init.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        init.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        init.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return init;
    }();
    return &s;
}

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct HashTableUnref {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
struct SecretValueUnref {
    void operator()(SecretValue *value) const { secret_value_unref(value); }
};
struct ItemListFree {
    void operator()(GList *list) const { g_list_free_full(list, g_object_unref); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// Errors carry no token text, but nobody needs them: every failure reads as absent.
struct ErrorSink {
    GError *error = nullptr;
    ~ErrorSink() { g_clear_error(&error); }
    GError **operator&() { return &error; }
};

// The Secret Service matches attribute values whole: "github-token" never
// finds "github-token:a2b4c6".
std::unique_ptr<GHashTable, HashTableUnref> attributes(const QByteArray &slot)
{
    return std::unique_ptr<GHashTable, HashTableUnref>(
        secret_attributes_build(schema(), "service", build::appId, "account", slot.constData(), nullptr));
}

// A connection of this call's own: the shared SecretService singleton would
// tie its D-Bus proxy to whichever thread happened to create it first.
GPtr<SecretService> openService(GCancellable *cancellable,
                                SecretServiceFlags flags = SECRET_SERVICE_OPEN_SESSION)
{
    ErrorSink error;
    return GPtr<SecretService>(secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, flags, cancellable, &error));
}

// Every item carrying our two attributes, locked or not; null on an error.
std::unique_ptr<GList, ItemListFree> findItems(SecretService *service, const QByteArray &slot,
                                               SecretSearchFlags flags, GCancellable *cancellable,
                                               bool *failed = nullptr)
{
    ErrorSink error;
    // SECRET_SEARCH_ALL without SECRET_SEARCH_UNLOCK: locked items come back
    // without their secret instead of raising an unlock prompt.
    std::unique_ptr<GList, ItemListFree> items(secret_service_search_sync(
        service, schema(), attributes(slot).get(), SecretSearchFlags(SECRET_SEARCH_ALL | flags), cancellable, &error));
    if (failed)
        *failed = error.error != nullptr;
    return items;
}

// The state of our items, and of the default collection a new item goes to.
enum class State { NoService, Failed, None, Unlocked, Locked };

State itemState(const QByteArray &slot, GCancellable *cancellable)
{
    const GPtr<SecretService> service = openService(cancellable, SECRET_SERVICE_NONE);
    if (!service)
        return State::NoService;
    bool failed = false;
    const auto items = findItems(service.get(), slot, SECRET_SEARCH_NONE, cancellable, &failed);
    if (failed)
        return State::Failed;
    if (!items)
        return State::None;
    for (GList *l = items.get(); l; l = l->next) {
        if (!secret_item_get_locked(SECRET_ITEM(l->data)))
            return State::Unlocked;
    }
    return State::Locked;
}

State collectionState(GCancellable *cancellable)
{
    const GPtr<SecretService> service = openService(cancellable, SECRET_SERVICE_NONE);
    if (!service)
        return State::NoService;
    ErrorSink error;
    const GPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &error));
    if (!collection)
        return State::None;
    return secret_collection_get_locked(collection.get()) ? State::Locked : State::Unlocked;
}

// Asks the service to unlock our items, or the default collection: the
// desktop shows its unlock prompt, and this waits for the user. Whether
// anything was unlocked.
bool unlockNow(const QByteArray &slot, bool collection)
{
    const GPtr<SecretService> service = openService(nullptr, SECRET_SERVICE_NONE);
    if (!service)
        return false;
    GList *objects = nullptr;
    std::unique_ptr<GList, ItemListFree> items;
    GPtr<SecretCollection> defaultCollection;
    ErrorSink error;
    if (collection) {
        defaultCollection.reset(secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT,
                                                                 SECRET_COLLECTION_NONE, nullptr, &error));
        if (!defaultCollection)
            return false;
        objects = g_list_append(nullptr, defaultCollection.get());
    } else {
        items = findItems(service.get(), slot, SECRET_SEARCH_NONE, nullptr);
        for (GList *l = items.get(); l; l = l->next)
            objects = g_list_append(objects, l->data);
    }
    GList *unlocked = nullptr;
    const gint count = secret_service_unlock_sync(service.get(), objects, nullptr, &unlocked, &error);
    g_list_free(objects);
    g_list_free_full(unlocked, g_object_unref);
    return count > 0;
}

Token readNow(const QByteArray &slot, GCancellable *cancellable)
{
    const GPtr<SecretService> service = openService(cancellable);
    if (!service)
        return {Lookup::Unreachable, {}};
    bool failed = false;
    const auto items = findItems(service.get(), slot, SECRET_SEARCH_LOAD_SECRETS, cancellable, &failed);
    if (failed)
        return {Lookup::Unreachable, {}};
    bool locked = false;
    for (GList *l = items.get(); l; l = l->next) {
        const std::unique_ptr<SecretValue, SecretValueUnref> value(secret_item_get_secret(SECRET_ITEM(l->data)));
        if (!value) {
            locked = true;
            continue;
        }
        gsize length = 0;
        const gchar *bytes = secret_value_get(value.get(), &length);
        // Strict: invalid UTF-8 is absent, not a token with replacement characters.
        if (!g_utf8_validate(bytes, gssize(length), nullptr))
            return {Lookup::Absent, {}};
        return {Lookup::Found, SecretBytes(QByteArray(bytes, qsizetype(length)))};
    }
    return {locked ? Lookup::Locked : Lookup::Absent, {}};
}

StoreOutcome setNow(const QByteArray &utf8, const QByteArray &slot, const QByteArray &label,
                    GCancellable *cancellable)
{
    const GPtr<SecretService> service = openService(cancellable);
    if (!service)
        return StoreOutcome::NoService;
    ErrorSink error;
    const GPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &error));
    if (!collection)
        return StoreOutcome::NoCollection;
    if (secret_collection_get_locked(collection.get()))
        return StoreOutcome::Locked;
    const std::unique_ptr<SecretValue, SecretValueUnref> value(
        secret_value_new(utf8.constData(), utf8.size(), "text/plain"));
    // One step: with REPLACE the service overwrites the item carrying the same
    // attributes, so the old token stays if this write fails.
    const GPtr<SecretItem> created(secret_item_create_sync(collection.get(), schema(), attributes(slot).get(), label.constData(),
                                                           value.get(), SECRET_ITEM_CREATE_REPLACE, cancellable,
                                                           &error));
    if (!created)
        return StoreOutcome::Refused;
    // Some services add a second item instead of replacing, and an item from
    // another tool may carry different extra attributes: keep only ours.
    const char *createdPath = g_dbus_proxy_get_object_path(G_DBUS_PROXY(created.get()));
    const auto items = findItems(service.get(), slot, SECRET_SEARCH_NONE, cancellable);
    for (GList *l = items.get(); l; l = l->next) {
        SecretItem *item = SECRET_ITEM(l->data);
        if (g_strcmp0(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)), createdPath) != 0) {
            ErrorSink ignored;
            secret_item_delete_sync(item, cancellable, &ignored);
        }
    }
    return StoreOutcome::Stored;
}

ClearOutcome clearNow(const QByteArray &slot, GCancellable *cancellable)
{
    const GPtr<SecretService> service = openService(cancellable);
    if (!service)
        return ClearOutcome::Unreachable;
    bool failed = false;
    const auto items = findItems(service.get(), slot, SECRET_SEARCH_NONE, cancellable, &failed);
    if (failed)
        return ClearOutcome::Unreachable;
    ClearOutcome outcome = ClearOutcome::Cleared;
    for (GList *l = items.get(); l; l = l->next) {
        SecretItem *item = SECRET_ITEM(l->data);
        if (secret_item_get_locked(item)) {
            outcome = ClearOutcome::Locked;
            continue;
        }
        ErrorSink error;
        if (!secret_item_delete_sync(item, cancellable, &error) && outcome == ClearOutcome::Cleared)
            outcome = ClearOutcome::Unreachable;
    }
    return outcome;
}

// libsecret's sync calls block on D-Bus with long or no time-outs. Run the
// call on a worker thread and wait at most waitLimit; past it, cancel and give
// up. The worker keeps what it needs alive and ends on its own once the
// cancellation reaches it.
template <typename Result>
std::optional<Result> runBounded(std::function<Result(GCancellable *)> work)
{
    struct Shared {
        std::mutex mutex;
        std::condition_variable finished;
        std::optional<Result> result;
        GPtr<GCancellable> cancellable{g_cancellable_new()};
    };
    auto shared = std::make_shared<Shared>();
    try {
        std::thread([shared, work = std::move(work)] {
            Result result = work(shared->cancellable.get());
            const std::lock_guard lock(shared->mutex);
            shared->result = std::move(result);
            shared->finished.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        return std::nullopt; // no thread to be had: treat like an unreachable service
    }
    std::unique_lock lock(shared->mutex);
    if (!shared->finished.wait_for(lock, waitLimit, [&] { return shared->result.has_value(); })) {
        g_cancellable_cancel(shared->cancellable.get());
        return std::nullopt;
    }
    return std::move(shared->result);
}

// Unlocks first when asked to and the state calls for it. The state check is
// bounded, so a hung service is found out before any unbounded wait; only the
// prompt itself, which the user answers, has no time bound.
bool unlockIfLocked(Unlock unlock, const QByteArray &slot, bool collection)
{
    if (unlock != Unlock::Ask)
        return false;
    const std::optional<State> state = runBounded<State>([slot, collection](GCancellable *cancellable) {
        return collection ? collectionState(cancellable) : itemState(slot, cancellable);
    });
    return state == State::Locked && unlockNow(slot, collection);
}

} // namespace

Token read(Unlock unlock, const QString &slot)
{
    const QByteArray account = slot.toUtf8();
    unlockIfLocked(unlock, account, false);
    std::optional<Token> token =
        runBounded<Token>([account](GCancellable *cancellable) { return readNow(account, cancellable); });
    return token ? std::move(*token) : Token{Lookup::Unreachable, {}};
}

QString Token::text() const
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(secret.bytes());
}

Presence presence(const QString &slot)
{
    const std::optional<State> state = runBounded<State>(
        [account = slot.toUtf8()](GCancellable *cancellable) { return itemState(account, cancellable); });
    if (!state)
        return Presence::Unknown;
    return state == State::Unlocked || state == State::Locked ? Presence::Present : Presence::Absent;
}

StoreOutcome set(const QString &token, Unlock unlock, const QString &slot, const QString &label)
{
    const QByteArray account = slot.toUtf8();
    unlockIfLocked(unlock, account, true);
    // Shared with the worker, which may outlive this call after a time-out.
    const auto utf8 = std::make_shared<SecretBytes>(token.toUtf8());
    const QByteArray shown = label.isEmpty() ? QByteArray(itemLabel) : label.toUtf8();
    return runBounded<StoreOutcome>([utf8, account, shown](GCancellable *cancellable) {
               return setNow(utf8->bytes(), account, shown, cancellable);
           }).value_or(StoreOutcome::TimedOut);
}

ClearOutcome clear(Unlock unlock, const QString &slot)
{
    const QByteArray account = slot.toUtf8();
    unlockIfLocked(unlock, account, false);
    return runBounded<ClearOutcome>([account](GCancellable *cancellable) { return clearNow(account, cancellable); })
        .value_or(ClearOutcome::Unreachable);
}

} // namespace velkarin::Keychain
