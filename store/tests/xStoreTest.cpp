/*
 * Drives the resolving of folder paths to MAPI stores and folders, and the two caches that shorten
 * it. The first part of a path names a store and the later parts name folders below its top; what
 * does not exist is created on the way. Since a cached and a fresh answer look alike, the tests
 * count the MAPI calls made between two points to tell them apart. A table at the end makes one
 * call fail at a time and checks the reported text and place.
 */
#include <gtest/gtest.h>

#include "platform/base/Utf.h"
#include "store/tests/StoreFixture.h"

namespace storetest {
namespace {

using XStoreTest = StoreTest;

TEST_F(XStoreTest, StoreNameAloneIsTheTopOfInformationStore) {
    ComPtr<IMAPIFolder> top = Folder(u"SMS");
    ComPtr<IMsgStore> sms = ComPtr<IMsgStore>::Adopt(store_.OpenStore(Session(), u"SMS"));
    // The property value only points to its entry id bytes, so this holder has to live until they
    // have been compared.
    MapiBuffer<SPropValue> holder;
    SPropValue subtree = ReadProp(sms.Get(), PR_IPM_SUBTREE_ENTRYID, holder);
    // MAPI answers a property it cannot give with an error type in the tag, so the tag must be
    // right before Value.bin may be read.
    ASSERT_EQ(subtree.ulPropTag, PR_IPM_SUBTREE_ENTRYID);
    EXPECT_EQ(EntryIdOf(top.Get()), Bytes(subtree.Value.bin.lpb, subtree.Value.bin.lpb + subtree.Value.bin.cb));
    EXPECT_EQ(DisplayNameOf(top.Get()), u"IPM.Root");
    EXPECT_EQ(SubfolderNames(top.Get()),
              (std::vector<std::u16string>{u"Inbox", u"Outbox", u"Sent Items", u"Drafts", u"Deleted Items"}));
}

TEST_F(XStoreTest, StoreNamesCompareWithLetterCase) {
    // This differs from the existing store SMS in case alone, so a second store is created. It
    // gets just the Inbox that was asked for, not the folders SMS has.
    ComPtr<IMAPIFolder> inbox = Folder(u"sms/Inbox");
    EXPECT_EQ(StoreNames(Session()), (std::vector<std::u16string>{u"SMS", u"sms"}));
    ComPtr<IMAPIFolder> top = Folder(u"sms");
    EXPECT_EQ(SubfolderNames(top.Get()), std::vector<std::u16string>{u"Inbox"});
}

TEST_F(XStoreTest, HiddenPathIsCreatedOnceAndThenAnsweredFromTheCache) {
    ComPtr<IMAPIFolder> first = Folder(u"Hided/SMS/Inbox");
    EXPECT_EQ(platform::CallCount("IMAPISession::CreateMsgStore"), 1u);
    EXPECT_EQ(StoreNames(Session()), (std::vector<std::u16string>{u"SMS", u"Hided"}));
    // These lookups open folders of their own, so they come before the counters are read below.
    EXPECT_EQ(SubfolderNames(Folder(u"Hided").Get()), std::vector<std::u16string>{u"SMS"});
    EXPECT_EQ(SubfolderNames(Folder(u"Hided/SMS").Get()), std::vector<std::u16string>{u"Inbox"});

    std::uint32_t createFolder = platform::CallCount("IMAPIFolder::CreateFolder");
    std::uint32_t storesTable = platform::CallCount("IMAPISession::GetMsgStoresTable");
    std::uint32_t openEntry = platform::CallCount("IMAPISession::OpenEntry");
    ComPtr<IMAPIFolder> second = Folder(u"Hided/SMS/Inbox");
    EXPECT_EQ(platform::CallCount("IMAPIFolder::CreateFolder"), createFolder);
    EXPECT_EQ(platform::CallCount("IMAPISession::GetMsgStoresTable"), storesTable);
    // The cached entry id is opened straight from the session: one OpenEntry, with no walk through
    // the stores table or the folders.
    EXPECT_EQ(platform::CallCount("IMAPISession::OpenEntry"), openEntry + 1);
    EXPECT_EQ(EntryIdOf(second.Get()), EntryIdOf(first.Get()));
    EXPECT_EQ(platform::CallCount("IMAPISession::CreateMsgStore"), 1u);
}

TEST_F(XStoreTest, StoreCacheAnswersWithOneOpen) {
    ComPtr<IMsgStore>::Adopt(store_.OpenStore(Session(), u"SMS")).Reset();
    std::uint32_t storesTable = platform::CallCount("IMAPISession::GetMsgStoresTable");
    ComPtr<IMsgStore> again = ComPtr<IMsgStore>::Adopt(store_.OpenStore(Session(), u"SMS"));
    // The first open read the stores table to find the store by name. An unchanged count shows
    // that the second one took it from the cache, which still holds one entry.
    EXPECT_EQ(platform::CallCount("IMAPISession::GetMsgStoresTable"), storesTable);
    EXPECT_EQ(store_.StoreCacheCount(), 1u);
    EXPECT_EQ(DisplayNameOf(again.Get()), u"SMS");
}

TEST_F(XStoreTest, EmptyPartsAreEmptyFolderNames) {
    // The path has three parts, SMS, an empty name and Inbox, so Inbox is made below a folder with
    // an empty name and not below the top.
    Folder(u"SMS//Inbox").Reset();
    Folder(u"SMS/Inbox/").Reset();
    std::vector<std::u16string> top = SubfolderNames(Folder(u"SMS").Get());
    EXPECT_EQ(top.back(), u"");
    EXPECT_EQ(SubfolderNames(Folder(u"SMS/").Get()), std::vector<std::u16string>{u"Inbox"});
    // The slash at the end of SMS/Inbox/ asked for one more folder, with an empty name, below
    // Inbox.
    EXPECT_EQ(SubfolderNames(Folder(u"SMS/Inbox").Get()), std::vector<std::u16string>{u""});
}

TEST_F(XStoreTest, DeletedCachedFolderIsCreatedAgainAndCachedTwice) {
    ComPtr<IMAPIFolder> old = Folder(u"SMS/Inbox/Old");
    Bytes oldId = EntryIdOf(old.Get());
    // The test lets go of its own folder object before it deletes the folder by entry id.
    old.Reset();
    ComPtr<IMAPIFolder> inbox = Folder(u"SMS/Inbox");
    ASSERT_EQ(inbox->DeleteFolder(static_cast<ULONG>(oldId.size()), oldId.data(), 0, nullptr,
                                  DEL_FOLDERS | DEL_MESSAGES),
              S_OK);
    std::size_t cached = store_.FolderCacheCount();
    ComPtr<IMAPIFolder> again = Folder(u"SMS/Inbox/Old");
    // The cached id no longer opens, so the path is walked again and a new folder is created in
    // place of the deleted one.
    EXPECT_NE(EntryIdOf(again.Get()), oldId);
    EXPECT_EQ(SubfolderNames(inbox.Get()), std::vector<std::u16string>{u"Old"});
    // The stale entry is not removed; the new id is cached in addition to it.
    EXPECT_EQ(store_.FolderCacheCount(), cached + 1);
}

TEST_F(XStoreTest, CachedFolderThatFailsToOpenIsResolvedAfresh) {
    Bytes first = EntryIdOf(Folder(u"SMS/Inbox").Get());
    // Only the open of the cached id fails. The walk that follows finds the existing folder, so
    // the id is the same as before.
    platform::FailCall("IMAPISession::OpenEntry");
    EXPECT_EQ(EntryIdOf(Folder(u"SMS/Inbox").Get()), first);
    // The same path was cached twice, once for each walk. The store's top, passed on the way, adds
    // no entry.
    EXPECT_EQ(store_.FolderCacheCount(), 2u);
}

TEST_F(XStoreTest, FullFolderCacheStopsCaching) {
    for (std::size_t i = 0; i < xStore::kFolderCacheCapacity; ++i) {
        // Each path adds one cache entry, so the loop fills the cache exactly.
        Folder(u"SMS/F" + platform::FromUtf8(std::to_string(i))).Reset();
    }
    EXPECT_EQ(store_.FolderCacheCount(), xStore::kFolderCacheCapacity);
    ComPtr<IMAPIFolder> extra = Folder(u"SMS/Extra");
    EXPECT_EQ(DisplayNameOf(extra.Get()), u"Extra");
    EXPECT_EQ(store_.FolderCacheCount(), xStore::kFolderCacheCapacity);
    std::uint32_t createFolder = platform::CallCount("IMAPIFolder::CreateFolder");
    Folder(u"SMS/Extra").Reset();
    // CreateFolder is called for an existing folder too and then gives that folder. One more call
    // therefore shows a new walk, as Extra was never cached.
    EXPECT_EQ(platform::CallCount("IMAPIFolder::CreateFolder"), createFolder + 1);
}

TEST_F(XStoreTest, FullStoreCacheStopsCaching) {
    // One store more than the cache can hold. With a capacity of 100 the names run from S0 to
    // S100, and S100 finds the cache full.
    for (std::size_t i = 0; i < xStore::kStoreCacheCapacity + 1; ++i) {
        ComPtr<IMsgStore>::Adopt(store_.OpenStore(Session(), u"S" + platform::FromUtf8(std::to_string(i))))
            .Reset();
    }
    EXPECT_EQ(store_.StoreCacheCount(), xStore::kStoreCacheCapacity);
    ComPtr<IMsgStore> last = ComPtr<IMsgStore>::Adopt(store_.OpenStore(Session(), u"S100"));
    EXPECT_EQ(DisplayNameOf(last.Get()), u"S100");
    // The loop's capacity + 1 stores and SMS make capacity + 2, or 102 for a capacity of 100.
    // Opening S100 again found the store and did not create another.
    EXPECT_EQ(StoreNames(Session()).size(), xStore::kStoreCacheCapacity + 2);
}

TEST_F(XStoreTest, EnsureFolderCreatesThePath) {
    EnsureFolder(u"SMS/Work/2024");
    // The lookup would create SMS/Work by itself if it were missing, but the folder 2024 below it
    // can only come from EnsureFolder.
    EXPECT_EQ(SubfolderNames(Folder(u"SMS/Work").Get()), std::vector<std::u16string>{u"2024"});
}

TEST(SplitFolderPathTest, CutsAtEverySlash) {
    EXPECT_EQ(SplitFolderPath(u"SMS"), std::vector<std::u16string>{u"SMS"});
    EXPECT_EQ(SplitFolderPath(u"Hided/SMS/Inbox"), (std::vector<std::u16string>{u"Hided", u"SMS", u"Inbox"}));
    EXPECT_EQ(SplitFolderPath(u"SMS//x/"), (std::vector<std::u16string>{u"SMS", u"", u"x", u""}));
    // An empty path still gives one part, the empty name, so the result has at least one element
    // and the store name can be read from it.
    EXPECT_EQ(SplitFolderPath(u""), std::vector<std::u16string>{u""});
}

TEST(SplitFolderPathTest, LimitsAreKept) {
    // This test has no fixture, so it sets up the device itself.
    quilltest::ScopedDevice device;
    std::u16string hundredParts = u"S";
    // The S and 99 further parts make 100, the largest number allowed; one more is an error.
    for (int i = 1; i < 100; ++i) hundredParts += u"/p";
    EXPECT_EQ(SplitFolderPath(hundredParts).size(), 100u);
    EXPECT_FATAL_ERROR(SplitFolderPath(hundredParts + u"/p"), "MAX_FOLDER_PART exeed.", "SplitFolderPath");
    // A part may have up to 99 characters; the same part with one more is refused and not cut.
    std::u16string longPart(99, u'a');
    EXPECT_EQ(SplitFolderPath(u"SMS/" + longPart)[1], longPart);
    EXPECT_FATAL_ERROR(SplitFolderPath(u"SMS/" + longPart + u"a"), "LEN_FOLDER_PART exeed.", "SplitFolderPath");
}

// Every report of the sessions and of xStore, reached by failing the call.
struct FailureCase {
    const char* call;
    // How many calls of that name go through before one fails. It picks out a later use of a
    // function that is called more than once in a run.
    std::uint32_t skip;
    // The text and the place are compared with the report, so a case also pins down which method
    // noticed the failure.
    const char* text;
    const char* place;
    // Plain function pointers keep the table constant; a run that needs neither argument leaves
    // them unnamed.
    void (*run)(xStore& store, IMAPISession* session);
};

void OpenSmsStore(xStore& store, IMAPISession* session) {
    ComPtr<IMsgStore>::Adopt(store.OpenStore(session, u"SMS")).Reset();
}
// The second open goes through the store cache, which reaches the OpenMsgStore call made for a
// cached store.
void OpenSmsStoreTwice(xStore& store, IMAPISession* session) {
    OpenSmsStore(store, session);
    OpenSmsStore(store, session);
}
// CreateMsgStore is called only for a store that does not exist. As this run's create fails, New
// stays absent.
void OpenNewStore(xStore& store, IMAPISession* session) {
    ComPtr<IMsgStore>::Adopt(store.OpenStore(session, u"New")).Reset();
}
void OpenInbox(xStore& store, IMAPISession* session) {
    ComPtr<IMAPIFolder>::Adopt(store.OpenFolder(session, u"SMS/Inbox")).Reset();
}
void LogOnAndOff(xStore&, IMAPISession*) { SessionLogoff(SessionLogon()); }
void HoldSession(xStore&, IMAPISession*) { ScopedSession().Logoff(); }
// With a place given, failures of both logon and logoff are reported under it instead of
// SessionLogon and SessionLogoff.
void HoldSessionAtAPlace(xStore&, IMAPISession*) { ScopedSession(u"Walk").Logoff(); }

// For OpenInbox, the first GetProps on the store belongs to OpenStore, so skip 0 is reported there
// and skip 1 in OpenFolder. A cached store that fails to open is reported at once, unlike a cached
// folder, which is looked up again.
const FailureCase kFailureCases[] = {
    {"MAPILogonEx", 0, "MAPILogonEx failed.", "SessionLogon", LogOnAndOff},
    {"IMAPISession::Logoff", 0, "Logoff failed.", "SessionLogoff", LogOnAndOff},
    {"MAPILogonEx", 0, "MAPILogonEx failed.", "SessionLogon", HoldSession},
    {"IMAPISession::Logoff", 0, "Logoff failed.", "SessionLogoff", HoldSession},
    {"MAPILogonEx", 0, "MAPILogonEx failed.", "Walk", HoldSessionAtAPlace},
    {"IMAPISession::Logoff", 0, "Logoff failed.", "Walk", HoldSessionAtAPlace},
    {"IMAPISession::GetMsgStoresTable", 0, "GetMsgStoresTable failed.", "xStore::OpenStore", OpenSmsStore},
    {"IMAPITable::SetColumns", 0, "SetColumns failed.", "xStore::OpenStore", OpenSmsStore},
    {"IMAPISession::OpenMsgStore", 0, "OpenMsgStore failed.", "xStore::OpenStore", OpenSmsStore},
    {"IMAPISession::OpenMsgStore", 1, "OpenMsgStore failed.", "xStore::OpenStore", OpenSmsStoreTwice},
    {"IMAPISession::CreateMsgStore", 0, "CreateMsgStore failed.", "xStore::OpenStore", OpenNewStore},
    {"IMsgStore::GetProps", 0, "GetProps failed.", "xStore::OpenStore", OpenSmsStore},
    {"IMsgStore::GetProps", 1, "GetProps failed.", "xStore::OpenFolder", OpenInbox},
    {"IMsgStore::OpenEntry", 0, "OpenEntry failed.", "xStore::OpenFolder", OpenInbox},
    {"IMAPIFolder::CreateFolder", 0, "CreateFolder failed.", "xStore::OpenFolder", OpenInbox},
    {"IMAPIFolder::GetProps", 0, "GetProps failed.", "xStore::OpenFolder", OpenInbox},
};

TEST_F(XStoreTest, EveryFailureIsReportedWithItsTextAndPlace) {
    for (const FailureCase& failure : kFailureCases) {
        SCOPED_TRACE(std::string(failure.call) + " after " + std::to_string(failure.skip));
        // New caches for each case: a store cached by an earlier one would bypass calls such as
        // GetMsgStoresTable, and the failure set for them would not be reached.
        xStore fresh;
        // Clears the previous case first, so a failure it did not use up cannot strike in this
        // one.
        platform::ClearFailures();
        platform::FailCall(failure.call, failure.skip);
        EXPECT_FATAL_ERROR(failure.run(fresh, Session()), failure.text, failure.place);
    }
    platform::ClearFailures();
}

TEST(ProgramStoreTest, MissingProgramStoreIsReported) {
    quilltest::ScopedDevice device;
    SetProgramStore(nullptr);
    // A missing store is reported where it is asked for, so a caller does not get a null to work
    // with.
    EXPECT_FATAL_ERROR(ProgramStore(), "xStore missing.", "ProgramStore");
}

}  // namespace
}  // namespace storetest
