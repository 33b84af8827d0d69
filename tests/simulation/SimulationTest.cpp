#include "support/Simulation.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <iostream>
#include <set>
#include <string>
#include <vector>

// Two devices and the server through many refreshes with faults in between: the trees converge,
// nothing a user kept is lost, the engine never crashes and never reports success over sides that
// differ. A failing seed prints its steps and the engine's log; SIM_SEED replays one seed,
// SIM_STEPS a file of steps, and SIM_SHRINK=1 shrinks what failed (bench_simulation runs any
// number of seeds).

using namespace simulation;

namespace {

void expectPasses(const Outcome &outcome)
{
    EXPECT_TRUE(outcome.failures.empty()) << outcome.report;
}

} // namespace

// ---- fixed seeds ----

// Each case runs a few seeds and is a test of its own, so that CTest spreads them over the cores.
// These seeds were found with the mix that held nothing left out, which plans them as it did.
class SimulationSeeds : public ::testing::TestWithParam<std::vector<int>>
{
};

TEST_P(SimulationSeeds, ConvergeWithNothingLost)
{
    Options options;
    options.leftOut = false;
    for (const int seed : GetParam()) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        expectPasses(runSeed(std::uint64_t(seed), options));
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SimulationSeeds,
                         ::testing::Values(std::vector<int>{1, 2, 3, 4}, std::vector<int>{5, 6, 7, 8},
                                           std::vector<int>{10, 11, 12, 13}, std::vector<int>{15, 17, 18, 19},
                                           std::vector<int>{20, 21, 22, 23}, std::vector<int>{24, 25, 26, 28},
                                           // Found: an edit that could not be read was announced to the
                                           // server, whose item then named a version with no data.
                                           std::vector<int>{1929},
                                           // Found: the server held two files at one path, which
                                           // its tree shows as one (3653, 3805; 4153: a server
                                           // edit of one of them was taken for the other's);
                                           // 3146: two folders' moves taken in the wrong order.
                                           std::vector<int>{3146, 3653, 3805}, std::vector<int>{4153},
                                           // 4190, 4689, 4907: a file moved here into a folder the
                                           // server renamed was looked for at the old name.
                                           std::vector<int>{4190, 4689, 4907},
                                           // 5145: a folder renamed in a killed refresh, a file
                                           // added in it on the server and the subfolder removed
                                           // on the other device, which never got the file back;
                                           // 1557, 5054: conflict copies named in neighbouring
                                           // seconds, then renamed on the other device.
                                           std::vector<int>{5145}, std::vector<int>{1557, 5054}),
                         [](const ::testing::TestParamInfo<std::vector<int>> &info) {
                             std::string name = "Seeds";
                             for (const int seed : info.param)
                                 name += "_" + std::to_string(seed);
                             return name;
                         });

// ---- cases the simulation found, shrunk to their steps ----

struct Regression
{
    const char *name;
    const char *steps;
};

class SimulationRegressions : public ::testing::TestWithParam<Regression>
{
};

TEST_P(SimulationRegressions, Pass)
{
    Steps steps;
    std::string error;
    ASSERT_TRUE(parse(GetParam().steps, &steps, &error)) << error;
    expectPasses(replay(steps));
}

// Faults mended, as steps: some from before the simulation existed, some it found.
const Regression regressions[] = {
    // A decomposed name made on one device, respelt composed on the other.
    {"DecomposedNames", "A write Cafe\xCC\x81.txt 40 r1.1\n"
                        "A mkdir Re\xCC\x81sume\xCC\x81\n"
                        "A write Re\xCC\x81sume\xCC\x81/nai\xCC\x88ve.txt 64 r1.2\n"
                        "refresh A\nround\nrefresh B\nround\n"
                        "B rename Caf\xC3\xA9.txt Cafe\xCC\x81.txt\nrefresh B\nround\n"},
    // A deletes a folder it holds empty while B adds a file to it: the folder stays on the server
    // with B's file and comes back on A.
    {"FolderDeletedWhileAFileIsAddedInside", "S mkdir docs\nrefresh A\nrefresh B\nround\n"
                                             "A remove docs\nB write docs/a.txt 300 r2.1\nrefresh B\nround\n"
                                             "refresh A\nround\n"},
    // The same with the file added on the server.
    {"FolderDeletedWhileTheServerAddsAFileInside", "S mkdir docs\nrefresh A\nround\n"
                                                   "A remove docs\nS write docs/a.txt 300 r3.1\nround\n"},
    // A store write of the first refresh fails: that refresh ends with an error and the next one
    // makes the first sync again, instead of every later refresh failing for the root folder's
    // missing record.
    {"FailedStoreWriteInTheFirstRefresh", "refresh A store-write index=22\nB write notes.md 253 r4.1\nround\n"},
    // The server renames a folder while a file in it is edited on the server and on A: A's
    // refresh keeps both versions and leaves A as the server is.
    {"FolderRenamedWithAnEditInside", "S mkdir docs\nS write docs/a.txt 300 r6.1\nrefresh A\nrefresh B\nround\n"
                                      "S rename docs work\nS write work/a.txt 310 r6.2\nA write docs/a.txt 320 r6.3\n"
                                      "refresh A\nround\nS rename work Work\nB write docs/a.txt 330 r6.4\nrefresh B\nround\n"},
    // The server changes only the case of a name B has just edited: B sends its version as a new
    // file at the old name, and A's next refresh moves its file to the new name before that file
    // arrives at the old one.
    {"CaseOnlyRenameOnTheServerOfAFileEditedHere",
     "A write a.txt 593 r5.1\nrefresh A\nrefresh B\nround\nB rename a.txt notes.md\nrefresh B\nround\n"
     "B write notes.md 57 r5.2\nrefresh A\nround\nS rename notes.md Notes.md\nrefresh B\nround\n"},
    // B renames a file onto the name A just gave a new file, while the server renames B's file
    // elsewhere: B's file takes the server's name, and nothing is left half-renamed on the server.
    {"RenamedHereOntoANewFileWhileTheServerRenamesIt",
     "A write na\xC3\xAFve.txt 87 r7.1\nB write na\xC3\xAFve.txt 338 r7.2\nA rename na\xC3\xAFve.txt Na\xC3\xAFve.txt\n"
     "refresh B\nB rename na\xC3\xAFve.txt Na\xC3\xAFve.txt\nS rename na\xC3\xAFve.txt Report.doc\n"},
    // The data of a new file fails after its metadata was accepted, and the server cannot resume
    // it: the next refresh sends it whole, instead of reporting success with the file not sent.
    {"UploadThatCannotBeResumedGoesUpWhole",
     "A write Report.doc 196 r8.1\nrefresh A error-envelope path=/sapi/upload/* action=save code=SVR-1000\n"},
    // A moves a file into a folder and edits it while the server moves it to the same folder: the
    // edit is the file's new version there, not a second file of that name that every device
    // then names aside in turn.
    {"MovedToTheSamePlaceHereAndOnTheServerWithAnEditHere",
     "B write Caf\xC3\xA9.txt 183 r9.1\nrefresh B\nA mkdir Sub\nrefresh A\nA move Caf\xC3\xA9.txt Sub\n"
     "A write-same-size Sub/Caf\xC3\xA9.txt 183 r9.2\nS move Caf\xC3\xA9.txt Sub\n"},
    // The same with an edit on the server as well: both versions are kept.
    {"MovedToTheSamePlaceHereAndOnTheServerWithEditsOnBothSides",
     "B write Caf\xC3\xA9.txt 183 r10.1\nrefresh B\nA mkdir Sub\nrefresh A\nA move Caf\xC3\xA9.txt Sub\n"
     "A write-same-size Sub/Caf\xC3\xA9.txt 183 r10.2\nS move Caf\xC3\xA9.txt Sub\nS write Sub/Caf\xC3\xA9.txt 200 r10.3\n"},
    // A renames a folder while the server deletes it: the folder goes up again under its new name
    // with everything in it, in that refresh.
    {"FolderRenamedHereWhileTheServerDeletesIt",
     "S mkdir work\nrefresh A\nrefresh B\nA mkdir work/work\nrefresh A\nA rename work Work\n"
     "B write work/Caf\xC3\xA9.txt 173 r11.1\nS remove work\nrefresh B\n"},
    // An empty file, which is not sent, holds a decomposed name when the server's file of that
    // name arrives: the download does not become a second file whose name composes alike, which
    // the scan would leave out with the edit made in it later.
    {"ServerFileMeetsAnEmptyDecomposedFile",
     "B write nai\xCC\x88ve.txt 40 r12.1\nB truncate nai\xCC\x88ve.txt\nA write na\xC3\xAFve.txt 300 r12.2\n"
     "refresh A\nrefresh B\nB write nai\xCC\x88ve.txt 26 r12.3\nround\n"},
    // A empties a file, which is then no longer sent, while the server renames it: the server's
    // file comes under its new name in that refresh, and the emptied one stays.
    {"FileEmptiedHereWhileTheServerRenamesIt",
     "S write a.txt 11716 r13.1\nrefresh A\nround\nA write a.txt 12962 r13.2\nA truncate a.txt\n"
     "S rename a.txt notes.md\nrefresh A\nround\n"},
    // A empties a file twice while the server's version changes: the server's version replaces
    // the empty file, instead of being kept out by it at every refresh.
    {"FileEmptiedTwiceHereWhileTheServerEditsIt",
     "S write a.txt 300 r14.1\nrefresh A\nround\nA truncate a.txt\nrefresh A\nround\nA truncate a.txt\n"
     "S write a.txt 400 r14.2\nrefresh A\nround\n"},
    // The server refuses to trash a folder deleted here with an error the client does not know:
    // the refresh fails and keeps the folder's record, and the next one deletes it.
    {"FolderDeleteRefusedWithAnUnknownError",
     "S mkdir docs\nS write docs/a.txt 300 r15.1\nrefresh A\nrefresh B\nround\nA remove docs\n"
     "refresh A error-envelope path=/sapi/media/folder action=softdelete code=SVR-1000\nround\n"},
    // The server renames a folder onto the name of an empty folder just made here, while a file is
    // added to the renamed one here: the new folder steps aside, and the file goes up where its
    // folder went, instead of being given up as renamed or deleted.
    {"FolderRenamedOntoANewFolderHere",
     "S mkdir docs\nrefresh B stall path=/sapi/media action=get millis=1722\nrefresh A kill millis=165\n"
     "B write docs/\xC3\xA9t\xC3\xA9.txt 6085 r16.1\nA rename docs Sub\nB mkdir Sub\n"},
    // A's first upload is cut, B sends a file of the same name, and A's file steps aside under a
    // conflict name: A's upload is then made whole under that name, not resumed under the old
    // one, where a deletion of B's file on the server would take A's file with it.
    {"CutUploadMovedAsideByAConflictGoesUpUnderItsNewName",
     "B write Report.doc 16817 r17.1\nA write Report.doc 4774 r17.2\nrefresh A drop-upload bytes=1223\n"
     "refresh B\nrefresh A\nround\nS remove Report.doc\n"},
    // B renames a folder while the server adds a file to it: the file arrives in the renamed
    // folder and is recorded there, so that a later edit of it comes down in place instead of
    // beside it under a conflict name.
    {"NewServerFileInAFolderRenamedHere",
     "A mkdir work\nrefresh A\nrefresh B\nS write work/Caf\xC3\xA9.txt 9883 r18.1\nB rename work R\xC3\xA9sum\xC3\xA9\n"
     "refresh A error-envelope path=/sapi/upload/* action=save-metadata code=SVR-1000\nrefresh B\n"
     "A write-same-size work/Caf\xC3\xA9.txt 9883 r18.2\n"},
    // A deletes a folder the server renames, and the record of the folder A placed anew fails:
    // the next refresh takes the folder found in place as the renamed one, instead of naming it
    // aside and sending it up as a second folder.
    {"FolderPlacedAgainWhoseRecordFailed",
     "B mkdir docs\nrefresh B\nB rename docs work\nrefresh A\nA remove docs\nS write docs/notes.md 12122 r19.1\n"
     "refresh B kill millis=130\nrefresh A store-write index=60\n"},
    // The same as a new folder here meeting a server folder renamed onto its name, with a file
    // made inside the new folder: the file steps aside with its folder.
    {"FolderRenamedOntoANewFolderHereWithAFileInside",
     "S mkdir docs\nrefresh B stall path=/sapi/media action=get millis=1722\nrefresh A kill millis=159\n"
     "A rename docs Sub\nB mkdir Sub\nB write Sub/\xC3\xA9t\xC3\xA9.txt 52 r20.1\n"},
    // A moves an empty folder into a folder the server deletes, while the server adds a file to
    // the moved folder at its old place: the move gives way, and the folder and its new file
    // come back where the server has them.
    {"FolderMovedHereIntoAFolderTheServerDeletes",
     "S mkdir Sub\nS mkdir Sub/docs\nS mkdir docs\nrefresh A\nrefresh B\nround\n"
     "A move Sub/docs docs\nS write Sub/docs/b.txt 390 r21.1\nS remove docs\nrefresh A\nround\n"},
    // The same with folders below the moved one: they come back with it, or the server's file
    // deep below could not be placed (the refresh ended in an error), and the next refresh took
    // the absent folders for deletions made here and sent the file to the server's trash. A
    // folder deleted here below it stays deleted, one the server added to comes back.
    {"FolderWithFoldersMovedHereIntoAFolderTheServerDeletes",
     "S mkdir Sub\nS mkdir Sub/docs\nS mkdir Sub/docs/a\nS mkdir Sub/docs/a/c\nS mkdir dest\nrefresh A\nrefresh B\n"
     "round\nA move Sub/docs dest\nS write Sub/docs/a/c/b.txt 390 r54.1\nS remove dest\nrefresh A\nround\n"},
    {"FolderWithFoldersDeletedHereMovedHereIntoAFolderTheServerDeletes",
     "S mkdir Sub\nS mkdir Sub/docs\nS mkdir Sub/docs/a\nS mkdir Sub/docs/a/c\nS mkdir Sub/docs/e\n"
     "S mkdir Sub/docs/e/f\nS mkdir dest\nrefresh A\nrefresh B\nround\nA remove Sub/docs/a/c\n"
     "A remove Sub/docs/e\nA move Sub/docs dest\nS write Sub/docs/a/c/b.txt 390 r55.1\nS remove dest\n"
     "refresh A\nround\n"},
    // Seed 3146: the server renamed one folder to the name another gave up in the same change
    // (b to c, then a to b); taking the first before the second had moved gave both folders
    // clash names here, and the refresh reported success while the names differed.
    {"FolderTakesTheNameAnotherGaveUp",
     "S mkdir b\nS mkdir a\nS write a/x.txt 40 r22.1\nrefresh A\nround\n"
     "S rename b c\nS rename a b\nrefresh A\nround\n"},
    // Seeds 4190, 4689, 4907: a file moved here into a folder the server renamed, while the
    // server changed the file at its old place, goes up as a new file; it was looked for at the
    // folder's old name after the folder had moved, not found, and the refresh reported success.
    {"FileMovedIntoAFolderTheServerRenamesGoesUpFromItsNewPlace",
     "S mkdir photos\nS write x.bin 40 r25.1\nrefresh A\nround\n"
     "A move x.bin photos\nS rename photos docs\nS write x.bin 60 r25.2\nrefresh A\nround\n"},
    // A edits a file and moves its folder while the server edits it at its old place, then
    // renames the folder it went into: the server's edit is restored here, A's goes up as a new
    // file, and neither record may take the other's path, where one of them was read as deleted.
    {"EditedFileMovedHereWhileTheServerEditsItThenItsFolderRenamed",
     "A mkdir P\nA write P/f.jpg 300 r26.1\nA mkdir Q\nrefresh A\nrefresh B\nround\n"
     "A write P/f.jpg 310 r26.2\nA move P Q\nS write P/f.jpg 320 r26.3\nround\n"
     "refresh A\nrefresh A\nround\nA rename Q R\nrefresh A\nrefresh B\nrefresh A\nrefresh B\nround\n"},
    // A empties a file, then renames its folder while the server renames it too: the cached
    // record keeps the server's tag with no bytes, and the download must expect the size of the
    // version it asks for, not the record's, or every later refresh fails on the size.
    {"FileEmptiedHereComesDownWholeAfterBothRenameItsFolder",
     "S mkdir z\nS write z/m.txt 5000 r26.1\nrefresh A\nround\nA truncate z/m.txt\nrefresh A\nround\n"
     "A rename z W\nS rename z y\nrefresh A\nround\nrefresh A\nround\n"},
    // B and the server move one file to the same folder: one move made twice, settled without a
    // conflict copy of the same content beside it.
    {"SameMoveHereAndOnTheServerMakesNoConflictCopy",
     "S mkdir P\nS mkdir Q\nS write P/f.txt 300 r27.1\nrefresh B\nround\n"
     "B move P/f.txt Q\nS move P/f.txt Q\nrefresh B\nround\n"},
    // A makes a folder N while B renames W to N: the new folder is merged into the server's
    // folder (as twins are), instead of two folders that the devices named aside differently.
    {"NewFolderHereWhereTheServerRenamesOneOfItsName",
     "A mkdir W\nA write W/s.txt 300 r28.1\nrefresh A\nrefresh B\nround\nB rename W N\nrefresh B\nround\n"
     "A mkdir N\nA remove W/s.txt\nB write N/s.txt 320 r28.2\nrefresh B\nrefresh A\nround\n"},
    {"NewFolderHereWithItemsWhereTheServerRenamesOneOfItsName",
     "A mkdir W\nA write W/s.txt 300 r29.1\nrefresh A\nrefresh B\nround\nB rename W N\nrefresh B\nround\n"
     "A mkdir N\nA write N/t.txt 100 r29.3\nA mkdir N/sub\nA remove W/s.txt\nB write N/s.txt 320 r29.2\n"
     "refresh B\nrefresh A\nround\n"},
    // A renames X to N and edits a file in Y while B renames Y to N: B's folder steps aside
    // under a clash name, and the edit arrives in it, not in the server's N.
    {"FolderRenamedOntoTheNameTheServerGaveAnotherTakesItsFilesAside",
     "A mkdir X\nA mkdir Y\nA write Y/f.txt 300 r30.1\nrefresh A\nrefresh B\nround\n"
     "A rename X N\nA write Y/f.txt 310 r30.2\nB rename Y N\nrefresh A\nrefresh B\nrefresh A\nround\n"},
    // A makes a folder Y and renames D/Y to D/P while the server moves D/Y to Y: the server's move
    // wins with its parent, so the folder made here is taken as it, instead of the server's folder
    // being sent back into D under its old name.
    {"FolderMovedElsewhereHereWhileTheServerMovesItOntoANewFolder",
     "A mkdir D\nA mkdir D/Y\nA write D/Y/x.mp3 300 r31.1\nrefresh A\nrefresh B\nround\n"
     "A mkdir Y\nA rename D/Y P\nS move D/Y /\nrefresh A\nround\n"},
    // The server swaps the names of two folders, and of two files, in one change: each takes
    // its new name in that refresh, instead of one keeping a clash name that goes to the server.
    {"TwoFoldersSwapNamesOnTheServer",
     "S mkdir a\nS mkdir b\nS write a/x.txt 40 r32.1\nS write b/y.txt 50 r32.2\nrefresh A\nrefresh B\nround\n"
     "S rename a c\nS rename b a\nS rename c b\nrefresh A\nround\n"},
    {"TwoFilesSwapNamesOnTheServer",
     "S write a.txt 40 r33.1\nS write b.txt 50 r33.2\nrefresh A\nrefresh B\nround\n"
     "S rename a.txt c.txt\nS rename b.txt a.txt\nS rename c.txt b.txt\nrefresh A\nround\n"},
    // B removes D/Sub while the server renames D to C and edits a file in Sub: Sub comes back
    // under C, where the file is downloaded to, not at its old place under a D made anew.
    {"FolderRemovedHereComesBackUnderItsParentsNewName",
     "S mkdir D\nS mkdir D/Sub\nS write D/Sub/c.txt 300 r34.1\nrefresh A\nrefresh B\nround\n"
     "S rename D C\nS write C/Sub/c.txt 310 r34.2\nB remove D/Sub\nrefresh B\nround\n"},
    // B moves a file and edits it while the server moves it to the same folder and renames that
    // folder: the edit goes up from the folder's new name, instead of being looked for at the old
    // one, not found, and the refresh reporting success with the edit not sent.
    {"EditMovedHereWhereTheServerMovedItGoesUpFromTheFoldersNewName",
     "S mkdir P\nS mkdir Q\nS write P/f.txt 300 r35.1\nrefresh B\nround\n"
     "B move P/f.txt Q\nB write-same-size Q/f.txt 300 r35.2\nS move P/f.txt Q\nS rename Q R\nrefresh B\nround\n"},
    // The same for an edit of a file the server deletes while it renames its folder: the edit
    // goes up as a new file from the folder's new name.
    {"EditOfAFileTheServerDeletesGoesUpFromTheFoldersNewName",
     "S mkdir Q\nS write Q/f.txt 300 r36.1\nrefresh B\nround\n"
     "B write-same-size Q/f.txt 300 r36.2\nS remove Q/f.txt\nS rename Q R\nrefresh B\nround\n"},
    // B moves a file unedited to the folder the server moves it to and edits it in: the server's
    // version takes the place of the unedited one, without a conflict copy of the old content.
    {"MovedHereUneditedWhereTheServerMovedAndEditedItTakesTheServersVersion",
     "S mkdir P\nS mkdir Q\nS write P/f.txt 300 r37.1\nrefresh B\nround\n"
     "B move P/f.txt Q\nS move P/f.txt Q\nS write Q/f.txt 310 r37.2\nrefresh B\nround\n"},
    // Seed 20175: a folder new on the server meets a folder of its name here: it takes a clash
    // name here and, in the same refresh, on the server, instead of a refresh reporting success
    // with the server's folder still under the other name; what the server holds inside it
    // arrives in it.
    {"NewServerFolderMeetingAFolderOfItsNameTakesTheClashNameOnTheServerAtOnce",
     "B mkdir R\xC3\xA9sum\xC3\xA9\nB mkdir R\xC3\xA9sum\xC3\xA9/docs\n"
     "refresh B error-envelope path=/sapi/media/folder action=softdelete code=SVR-1000\n"
     "B move R\xC3\xA9sum\xC3\xA9/docs /\nrefresh A\nA remove R\xC3\xA9sum\xC3\xA9\nS mkdir docs\n"},
    {"NewServerFolderWithItemsMeetingAFolderOfItsNameTakesTheClashNameOnTheServerAtOnce",
     "B mkdir R\xC3\xA9sum\xC3\xA9\nB mkdir R\xC3\xA9sum\xC3\xA9/docs\n"
     "refresh B error-envelope path=/sapi/media/folder action=softdelete code=SVR-1000\n"
     "B move R\xC3\xA9sum\xC3\xA9/docs /\nrefresh A\nA remove R\xC3\xA9sum\xC3\xA9\nS mkdir docs\n"
     "S write docs/a.txt 300 r38.2\nS mkdir docs/sub\nS write docs/sub/b.txt 200 r38.3\n"},
    // Seed 30847: A moves a file out of a folder and deletes the folder: the file's move reaches
    // the server before the folder goes to its trash, instead of finding the file gone with it
    // and the refresh reporting success with the file missing on the server.
    {"FileMovedOutOfAFolderDeletedHereKeepsItsServerItem",
     "A mkdir work\nA write work/b.txt 300 r39.1\nrefresh A\nround\nA move work/b.txt /\nA remove work\nrefresh A\nround\n"},
    // Seed 62893: B renames a folder onto the name of a folder A made, without seeing it, and the
    // server takes both; A places the moved folder under a clash name and, in the same refresh,
    // sends that name, so that the server's changes inside it land in it, not in A's folder.
    {"FolderTheServerMovesOntoAFolderOfItsNameTakesTheClashNameOnTheServerAtOnce",
     "S mkdir work\nS write work/x.bin 300 r40.1\nrefresh A\nrefresh B\nround\nA mkdir R\xC3\xA9sum\xC3\xA9\nrefresh A\n"
     "B mkdir work/docs\nB rename work R\xC3\xA9sum\xC3\xA9\nrefresh B\nrefresh A\nround\n"},
    // Seed 66269: A renames a folder onto the name of a new server folder while the server
    // deletes it: A's folder yields under a clash name and goes up as a new folder with what it
    // holds, instead of as a rename of the deleted one, which the server refuses.
    {"FolderRenamedHereOntoANewServerFolderWhileTheServerDeletesItGoesUpAsNew",
     "S mkdir work\nS write work/x.bin 300 r41.1\nS mkdir work/sub\nrefresh A\nrefresh B\nround\n"
     "A rename work Work\nS remove work\nS mkdir Work\nS write Work/x.bin 30 r41.2\nrefresh A\nround\n"},
    // The same folder road with a file of it moved out, where the server writes a file of its
    // name, and a new file made in its place: the new file goes up once as itself, not also as
    // the deleted file found at the folder's new place.
    {"FileMovedOutOfAFolderTheServerDeletesLeavesItsPlaceToANewFile",
     "S mkdir Archive\nS mkdir work\nS write work/x.bin 300 r42.1\nrefresh A\nrefresh B\nround\n"
     "A rename work notes\nA move notes/x.bin Archive\nA write notes/x.bin 200 r42.2\n"
     "S write Archive/x.bin 250 r42.3\nS remove work\nrefresh A\nround\n"},
    // Seed 94767: B deletes a folder the server has put new content in, and the server moves
    // another folder into it: B restores the folder before the move lands in it, instead of the
    // move running first, finding no parent and ending the refresh in an error.
    {"FolderMovedIntoAFolderRestoredHereLandsInIt",
     "B mkdir docs\nrefresh B\nrefresh A\nS mkdir work\nA write docs/\xC3\xA9t\xC3\xA9.txt 72 r43.1\nS remove docs\n"
     "B write docs/Report.doc 2628 r43.2\nrefresh B\nS move docs work\nS write-same-size work/docs/Report.doc 2628 r43.3\n"
     "B remove work\nrefresh A\nrefresh B\nround\n"},
    // The server wraps a folder in a new folder of its name: the folder steps aside for the new
    // one and moves into it in the same refresh, instead of the new one taking a clash name on
    // every device and the move waiting for the next refresh while this one reports success.
    {"FolderTheServerWrapsInANewFolderOfItsNameMovesIntoIt",
     "S mkdir p\nS write p/a.txt 300 r43.4\nrefresh A\nround\nS rename p q\nS mkdir p\nS move q p\nrefresh A\nround\n"
     "S rename p/q r\nS rename p q\nS mkdir p\nS move q p\nA write p/a.txt 320 r43.5\nA write p/b.txt 50 r43.6\n"
     "refresh A\nround\n"},
    // Seed 110213: the same with a folder the server moves onto the path instead of a new one.
    {"FolderTheServerMovesIntoAFolderTakingItsPathMovesIntoIt",
     "S mkdir work\nS mkdir docs\nS write docs/a.txt 300 r43.7\nS write work/b.txt 40 r43.8\nrefresh A\nround\n"
     "S rename docs x\nS rename work docs\nS move x docs\nS rename docs/x docs\nB write docs/a.txt 310 r43.9\n"
     "refresh B\nround\n"},
    // Seed 91027: a refresh whose cache write fails after it took in a new server folder
    // inside another: the next refresh puts the cache right, so that the server's rename of the
    // outer folder moves the inner one with it, instead of the inner one staying under the old
    // name and that refresh reporting success with a tree unlike the server's.
    {"FailedStoreWriteAfterANewInnerFolderLeavesItMovingWithItsParent",
     "A mkdir R\xC3\xA9sum\xC3\xA9\nrefresh B\nrefresh A\nS mkdir R\xC3\xA9sum\xC3\xA9/R\xC3\xA9sum\xC3\xA9\n"
     "refresh B store-write index=47\nS rename R\xC3\xA9sum\xC3\xA9 work\n"},
    // Seed 114527: the server deletes a folder and renames another onto its name. The deletion
    // goes first here, instead of the renamed folder taking a clash name while the deleted one
    // still stood and the refresh reporting success with a tree unlike the server's. So with the
    // server writing into the renamed folder at once, and removing a file of it; then with a
    // change made here inside the deleted folder, which keeps it.
    {"FolderTheServerRenamesOntoAFolderItDeletedTakesItsName",
     "S mkdir \xC3\x84rger\nS write \xC3\x84rger/a.txt 300 r44.1\nS write \xC3\x84rger/d.txt 30 r44.4\n"
     "S mkdir photos\nS write photos/b.txt 40 r44.2\nS mkdir photos/sub\nS write photos/sub/e.txt 50 r44.5\n"
     "refresh A\nrefresh B\nround\nS remove photos\nS rename \xC3\x84rger photos\nS write photos/n.txt 50 r44.6\n"
     "S write photos/a.txt 310 r44.7\nS remove photos/d.txt\nrefresh B\nround\n"
     "S mkdir work\nrefresh A\nround\nS remove work\nS rename photos work\nB write work/c.txt 20 r44.3\n"
     "refresh B\nround\n"},
    // Seed 130347: B saves a file anew while renaming its folder, and the server edits it: the
    // two edits meet as a conflict, instead of B's going up as a new file at the path where the
    // server's comes down, which took the record of the server's file, so that a dropped
    // download lost the server's edit.
    {"FileSavedAnewInAFolderRenamedHereMeetsTheServersEditAsAConflict",
     "B mkdir work\nB write work/Caf\xC3\xA9.txt 19826 r44.8\nrefresh B\nS write work/Caf\xC3\xA9.txt 17118 r44.9\nround\n"
     "B write work/Caf\xC3\xA9.txt 344 r44.10\nB rename work R\xC3\xA9sum\xC3\xA9\nrefresh B drop-download bytes=358\nround\n"},
    // The same with an edit made here in the renamed folder, which is that folder's and does not
    // keep the deleted one (before, the renamed folder took a clash name while the refresh
    // reported success); then with a file the server moves out of the deleted folder.
    {"FolderTheServerRenamesOntoAFolderItDeletedTakesItsNameOverWhatIsNotTheDeletedOnes",
     "S mkdir docs\nS write docs/a.txt 300 r45.1\nS mkdir photos\nS write photos/b.txt 40 r45.2\nrefresh A\nround\n"
     "S remove photos\nS rename docs photos\nA write docs/a.txt 310 r45.3\nrefresh A\nround\n"
     "S mkdir old\nS write old/c.txt 30 r45.4\nS write old/d.txt 20 r45.5\nrefresh A\nround\n"
     "S rename old/c.txt c.txt\nS remove old\nS rename photos old\nrefresh A\nround\n"},
    // Seed 164472: B renames a folder onto the name of a folder new on the server and saves
    // files in it. B's folder steps aside under a clash name with what changed in it, instead of
    // "Not handled folder path conflict", which fetched the server folder's file into B's folder
    // and left it there when the clash name came down.
    {"FolderRenamedHereOntoANewServerFolderStepsAsideWithWhatChangedInIt",
     "S mkdir \xC3\x84rger\nS write \xC3\x84rger/old.txt 20 r45.6\nS write \xC3\x84rger/same.txt 25 r45.7\nrefresh B\n"
     "A mkdir photos\nB rename \xC3\x84rger photos\nB write photos/na\xC3\xAFve.txt 8178 r45.8\n"
     "B write photos/old.txt 30 r45.9\nB write-same-size photos/same.txt 25 r45.10\nA write photos/x.bin 1096 r45.11\n"
     "round\n"},
    // Seed 144237: the server deletes a folder in which A writes a file, so A keeps it, and
    // renames another onto its name. The renamed folder's clash name reaches the server and A's
    // file goes up, instead of A's file taken for the renamed folder's own change, which held
    // back the clash name, the file and the renamed folder's new subfolder while the refresh
    // reported success.
    // The same renamed folder holding what does not go aside with it: a file edited on both
    // sides, a subfolder removed here whose file the server edited, a file moved in from
    // elsewhere. Each meets its own server change (or keeps its move) as before.
    {"FolderRenamedHereOntoANewServerFolderKeepsWhatTheServerChangedInIt",
     "S mkdir X\nS write X/a.txt 20 r45.13\nS mkdir X/D\nS write X/D/c.txt 40 r45.14\nS mkdir Y\n"
     "S write Y/b.txt 25 r45.15\nrefresh B\nround\nS mkdir N\nS write X/a.txt 30 r45.16\nS write X/D/c.txt 45 r45.17\n"
     "B rename X N\nB write N/a.txt 35 r45.18\nB remove N/D\nB move Y/b.txt N\nround\nrefresh B\nround\n"},
    {"FolderRenamedOntoAFolderKeptHereForAFileWrittenInItTakesAClashNameEverywhere",
     "B mkdir docs\nB mkdir photos\nrefresh B\nrefresh A\nB mkdir docs/R\xC3\xA9sum\xC3\xA9\nS remove photos\n"
     "A write photos/na\xC3\xAFve.txt 345 r45.12\nrefresh B\nS rename docs photos\nrefresh A\nround\n"},
    // Seed 178059: A renames a folder onto the name the server gives a folder it moves out of
    // it. A's folder steps aside, and the server's folder is moved out of it from where it is
    // now, instead of an empty folder made in its place ("move source not found") while its
    // content stayed in A's folder and the refresh reported success.
    {"FolderTheServerMovesOutOfAFolderMovedHereIsTakenFromWhereItIsNow",
     "B mkdir Sub\nrefresh B\nS mkdir Sub/photos\nS write Sub/photos/p.txt 30 r45.19\nS rename Sub sub\nrefresh A\n"
     "A rename sub photos\nrefresh B\nB move sub/photos /\nrefresh B\nround\n"},
    // Seed 170544: A renames a folder while the server replaces a folder inside it by a new one
    // of its name (B kept it for a file written in it). The folder here becomes the new one at
    // its place in the renamed folder, instead of a new empty folder made at the old name.
    {"FolderReplacedOnTheServerInsideAFolderRenamedHereIsTakenOverWhereItIs",
     "A mkdir \xC3\x84rger\nA mkdir docs\nA move \xC3\x84rger docs\nrefresh A\nA rename docs \xC3\x84rger\nrefresh B\n"
     "S remove docs/\xC3\x84rger\nB write docs/\xC3\x84rger/notes.md 339 r45.20\nrefresh B\nround\n"},
    // Seed 188367: B renames a folder the server deletes while A moves a file and a subfolder
    // out of it. B's folder goes up anew, and the two moves take the items from where they are
    // here, instead of the file fetched again beside the copy left in B's folder and the
    // subfolder made empty, while the refresh reported success.
    {"ServerMovesOutOfAFolderRenamedHereAndDeletedThereTakeTheItemsFromItsNewPlace",
     "S mkdir Sub\nS mkdir Sub/in\nS write Sub/in/y.txt 30 r45.22\nrefresh B\nB write Sub/x.bin 584 r45.21\nrefresh B\n"
     "refresh A\nA move Sub/x.bin /\nA move Sub/in /\nB rename Sub work\nA remove Sub\nround\n"},
    // Seed 184120: B's new folder meets the server's new folder of its name as twins, and the
    // cache write of the twin record fails. What lies below waits with the folder for the next
    // refresh, instead of a file fetched into it and recorded there, which stayed behind here
    // when the server renamed the folder.
    {"WhatLiesBelowATwinFolderWhoseRecordFailedWaitsWithIt",
     "refresh B error-envelope path=/sapi/media/folder/root action=get code=SVR-1000\nB mkdir photos\nS mkdir photos\n"
     "S write photos/\xC3\xA9t\xC3\xA9.txt 1701 r45.24\nrefresh A\nrefresh B store-write index=59\n"
     "A rename photos R\xC3\xA9sum\xC3\xA9\nround\n"},
    // Seed 194246: the server renames a folder and makes a new one of its old name, while A
    // deletes the folder with its file. B removes the file from where the rename took it, instead
    // of looking for it at the old name, finding nothing there and forgetting it while it stayed.
    {"FileTheServerDeletesIsRemovedWhereItsFoldersRenameTookIt",
     "A mkdir R\xC3\xA9sum\xC3\xA9\nA write R\xC3\xA9sum\xC3\xA9/notes.md 534 r45.25\nrefresh A\nrefresh B\n"
     "S rename R\xC3\xA9sum\xC3\xA9 \xC3\x84rger\nA remove R\xC3\xA9sum\xC3\xA9\nS mkdir R\xC3\xA9sum\xC3\xA9\nround\n"},
    // Seed 7914389: B renames a folder while the server renames a folder above it and deletes a
    // file in it. The file is removed where it stands here, in the folder renamed here, instead
    // of looked for at its record's old place, not found there and left here, with the refresh
    // reporting success.
    {"FileTheServerDeletesInAFolderRenamedHereBelowOneItRenamesIsRemoved",
     "S mkdir top\nS mkdir top/mid\nS mkdir top/mid/in\nS write top/mid/in/\xC3\xA9t\xC3\xA9.txt 118 r69.1\nrefresh B\n"
     "B rename top/mid/in out\nS rename top work\nS remove work/mid/in/\xC3\xA9t\xC3\xA9.txt\nround\n"},
    // Seed 210719: B renames a folder and moves a folder out of it in one refresh. The inner
    // folder's move takes its files' records from where the outer move put them, instead of
    // leaving them at the outer folder's new name, so that the server's rename of a file in it
    // later fetched the file again beside the old one, with every refresh reporting success.
    {"FolderMovedOutOfAFolderRenamedHereTakesItsFilesRecordsAlong",
     "B mkdir docs\nB mkdir docs/\xC3\x84rger\nB write docs/\xC3\x84rger/b.txt 3988 r45.26\nrefresh B\nB rename docs Work\n"
     "B move Work/\xC3\x84rger /\nrefresh B\nS rename \xC3\x84rger/b.txt na\xC3\xAFve.txt\nround\n"},
    // Seed 225048: B's upload of an edit is cut short, A edits the file too, then B renames its
    // folder. The file is moved here and edited on both sides: both versions are kept, instead of
    // B's edit taken for an untouched file (its record held the unsent version) and overwritten.
    {"EditWhoseUploadWasCutShortInAFolderRenamedHereMeetsTheServersEdit",
     "S mkdir photos\nS write photos/x.bin 5058 r45.27\nrefresh A\nrefresh B\nA write-same-size photos/x.bin 5058 r45.28\n"
     "B write photos/x.bin 30 r45.29\nrefresh B error-envelope path=/sapi/upload/* action=save code=SVR-1000\nround\n"
     "B rename photos work\nround\n"},
    // Seed 180199: A renames a file to another extension (its deletion and a new file), and the
    // cache write that drops the deleted file's record fails. Renamed back, the file is new to
    // the next refresh and goes up again, instead of pairing with the stale record: the server's
    // deletion of its item removed it here while its new item was deleted there as gone.
    {"FileRenamedBackAfterTheRecordOfItsDeletionOutlivedItIsKept",
     "S write Report.doc 158 r46.1\nrefresh A\nrefresh B\nA rename Report.doc b.txt\n"
     "refresh A store-write index=36\nrefresh B\nA rename b.txt Report.doc\nround\n"},
    // The server moves a subfolder out of a folder B renamed and A deleted, while B edits a
    // file in it. The edit goes up from where the server's move took it in the same refresh,
    // instead of being looked for at the old place, not found, and left for a later refresh
    // while this one reported success.
    // The same when the answer to the deletion is lost: the server may have made it, so the
    // record stays marked rather than taken back into sync for the file renamed back.
    {"FileRenamedBackAfterItsDeletionsAnswerWasLostIsKept",
     "S write Report.doc 158 r46.4\nrefresh A\nrefresh B\nA rename Report.doc b.txt\n"
     "refresh A stall path=/sapi/media action=softdelete millis=3000 watchdog=500\n"
     "A rename b.txt Report.doc\nround\n"},
    // A's deletion of a file is not answered, A writes a new file at its path, and B edits or
    // renames the file meanwhile. The server still holds the item, so the new file is its edit
    // and meets B's change as an edit would, instead of waiting at every refresh for a deletion
    // that B's change had called off.
    {"NewFileAtThePathOfAnUnansweredDeletionMeetsAnEditThere",
     "S write Report.doc 158 r46.5\nrefresh A\nrefresh B\nA remove Report.doc\n"
     "refresh A http-error path=/sapi/media action=softdelete status=503\nA write Report.doc 70 r46.6\n"
     "B write Report.doc 50 r46.7\nrefresh B\nrefresh A\nround\n"},
    {"NewFileAtThePathOfAnUnansweredDeletionMeetsARenameThere",
     "S write Report.doc 158 r46.8\nrefresh A\nrefresh B\nA remove Report.doc\n"
     "refresh A http-error path=/sapi/media action=softdelete status=503\nA write Report.doc 70 r46.9\n"
     "B rename Report.doc c.doc\nrefresh B\nrefresh A\nround\n"},
    // Seed 314580: B's upload of a new file is cut short after its description reached the
    // server, A deletes the folder, and B edits the file. The folder comes back for the edit, and
    // the edit, refused as an unknown item, goes up as a new item in the same refresh.
    {"EditOfAFileTrashedWithItsFolderGoesUpAsANewItem",
     "B mkdir work\nrefresh B\nrefresh A\nA remove work\nB write work/a.txt 355 r46.10\n"
     "refresh B http-error path=/sapi/upload/* action=save status=500\n"
     "B write-same-size work/a.txt 355 r46.11\nround\n"},
    // An edit refused as unknown while the server still holds the item: nothing goes up as a
    // second item; the edit is sent again at the next refresh.
    {"EditRefusedAsUnknownWhileTheServerHoldsItIsNotSentTwice",
     "S write Report.doc 158 r46.12\nrefresh A\nrefresh B\nA write Report.doc 70 r46.13\n"
     "refresh A error-envelope path=/sapi/upload/* action=save-metadata code=MED-1005\nround\n"},
    {"EditInAFolderTheServerMovesInTheSameRefreshIsSentFromItsNewPlace",
     "S mkdir Sub\nS mkdir Sub/in\nS write Sub/in/y.txt 30 r46.2\nrefresh B\nrefresh A\nA move Sub/in /\n"
     "B rename Sub work\nB write work/in/y.txt 50 r46.3\nA remove Sub\nrefresh A\nrefresh B\nround\n"},
    // B moves a folder that the server deletes, into a folder that A moves on the server in the
    // same refresh: the folder goes up as new, and the file in it with it, not a refresh later.
    {"FileInAFolderMovedHereAndDeletedThereGoesUpWithItsFolder",
     "B mkdir work\nrefresh B\nA write notes.md 2758 r47.1\nB mkdir Sub\nrefresh A\nS move notes.md work\n"
     "refresh B\nrefresh A\nS remove work\nA move Sub work\nB move work Sub\nA write work/Report.doc 183 r47.2\n"
     "round\n"},
    // B renames a subfolder while A adds a file to it and renames its parent: B fetches the file
    // into the subfolder where both renames put it.
    {"NewFileInASubfolderRenamedHereWhileItsParentIsRenamedThere",
     "B mkdir Sub\nB mkdir Sub/photos\nrefresh B\nB rename Sub/photos Sub\nrefresh A\n"
     "A write Sub/photos/a.txt 239 r47.3\nA rename Sub Ärger\nround\n"},
    // The server holds two folders of one name; A places B's under a clash name while A renamed
    // a file in it that the server edited: what the server has in it arrives in it, in the same
    // refresh, and nothing lands in the other folder.
    {"ServerChangesInAFolderPlacedUnderAClashNameArriveInIt",
     "B mkdir work\nB write work/Café.txt 12348 r47.6\nrefresh A\nB rename work/Café.txt a.txt\nA mkdir Ärger\n"
     "refresh B\nB rename work Ärger\nrefresh A\nS write work/a.txt 83976 r47.7\nA rename work/a.txt A.txt\n"
     "B truncate Ärger/a.txt\nrefresh B\nrefresh A\nround\n"},
    // A new file here and a new folder of the same name on the server: the folder and what it
    // holds arrive under a clash name, in the same refresh, the first one as a later one.
    {"NewFolderOnTheServerMeetsANewFileOfItsNameHere",
     "S mkdir work\nS write work/a.txt 100 r47.8\nA write work 50 r47.9\nrefresh A\nround\n"
     "S write x.txt 30 r47.10\nrefresh A\nS mkdir notes\nS write notes/b.txt 100 r47.11\n"
     "B write notes 60 r47.12\nrefresh B\nround\n"},
    // The other way round: the server's file keeps its name, and only A's new folder gets a clash
    // name, once; the two devices do not rename each other's item.
    {"NewFolderHereMeetsAServerFileOfItsName",
     "S write work 100 r47.13\nrefresh B\nA mkdir work\nA write work/a.txt 50 r47.14\nrefresh A\nrefresh B\n"
     "refresh A\nrefresh B\nround\n"},
    // B moves a folder into a folder that A deletes, while the server keeps the first for a file
    // added there and A's deletion of another file in it arrives: B deletes that file where its
    // folder stands now, not at its old place, and nothing of it comes back.
    {"FileDeletedThereIsDeletedHereInsideAFolderMovedHere",
     "A mkdir Ärger\nA write Ärger/x.bin 607 r47.15\nrefresh A\nB mkdir work\nA remove Ärger\n"
     "S write Ärger/Report.doc 11034 r47.16\nrefresh B\nrefresh A\nB move Ärger work\nA remove work\nround\n"},
    // A renames a folder to the name the server gives another folder that A deleted and the
    // server still has: A's folder is not taken for the other, which comes back under a clash
    // name with what the server put in it.
    {"FolderRenamedHereIsNotTakenForTheServerFolderOfItsNewName",
     "S mkdir Sub\nB mkdir Ärger\nrefresh B\nrefresh A\nA rename Sub docs\nS write Ärger/notes.md 9134 r47.17\n"
     "A remove Ärger\nS rename Ärger docs\nround\n"},
    // The same, with a file edited here that the server moves into that folder: the edit goes
    // up as a new item, and the server's version comes down into the folder under its clash name.
    {"FileFetchedAgainFollowsItsFolderToItsClashName",
     "S mkdir Sub\nB write X.bin 319 r47.18\nB mkdir Ärger\nrefresh B\nrefresh A\nA rename Sub docs\n"
     "A write-same-size X.bin 5648 r47.19\nA remove Ärger\nS rename Ärger docs\nS move X.bin docs\nround\n"},
    // ... and when that fetch fails, the next refresh fetches it into the same folder.
    {"FileFetchedAgainAfterAFailedFetchFollowsItsFolderToItsClashName",
     "S mkdir Sub\nB write X.bin 319 r47.20\nB mkdir Ärger\nrefresh B\nrefresh A\nA rename Sub docs\n"
     "A write-same-size X.bin 5648 r47.21\nA remove Ärger\nS rename Ärger docs\nS move X.bin docs\n"
     "refresh A http-error path=/sapi/download/file status=500\nround\n"},
    // B renames a folder to the name of a new server folder, and yields that name to it; the
    // server's new items at any depth below B's folder go aside with it, whether their folder
    // is new or known.
    {"NewItemsDeepInAFolderThatYieldsItsNameGoAsideWithIt",
     "S mkdir work\nrefresh A\nA mkdir work/Résumé\nrefresh B\nrefresh A\nS mkdir Résumé\n"
     "S write work/Résumé/été.txt 337 r47.23\nB rename work Résumé\nround\n"
     "S mkdir docs\nS mkdir docs/Sub\nrefresh A\nrefresh B\nS mkdir Notes\nS write docs/Sub/été.txt 337 r47.22\n"
     "B rename docs Notes\nround\n"},
    // ... but a subfolder the server moved out of it into the server's folder of that name stays
    // there, with what the server added to it.
    {"SubfolderTheServerMovedIntoTheFolderTakingTheNameStaysThere",
     "S mkdir a\nS mkdir a/c\nS write a/c/f.txt 30 r47.24\nrefresh A\nrefresh B\nS mkdir b\nS move a/c b\n"
     "S write b/c/n.txt 30 r47.25\nB rename a b\nround\n"},
    // ... while known files the server moved from elsewhere into A's folder or a subfolder of it
    // go aside with it.
    {"FilesTheServerMovedIntoTheFolderYieldingItsNameGoAsideWithIt",
     "S mkdir work\nS mkdir work/Sub\nS write x.bin 100 r48.4\nS write y.bin 60 r48.5\nrefresh A\nrefresh B\n"
     "S mkdir Résumé\nS move x.bin work/Sub\nS move y.bin work\nA rename work Résumé\nrefresh A\nround\n"},
    // The server deletes a folder B fills, renames its parent and makes a new folder of the
    // parent's old name: the deletion meets B's new items in the renamed parent, where they go up
    // with the folder, and nothing is sent into the new folder.
    {"NewItemsHereInAFolderDeletedThereWhoseParentTheServerRenamedAndReplaced",
     "S mkdir photos\nS mkdir photos/Sub\nrefresh A\nrefresh B\nS remove photos/Sub\nB mkdir photos/Sub/docs\n"
     "B write photos/Sub/docs/n.txt 40 r48.1\nB write photos/Sub/m.txt 40 r48.2\nS rename photos Ärger\n"
     "S mkdir photos\nrefresh B\nround\n"},
    // ... and when the server makes that tree again under the old name, B's folder is made again
    // below the renamed parent, and the server's new folders keep their own records.
    {"FolderKeptForWhatItHoldsIsMadeAgainBelowItsRenamedParent",
     "S mkdir photos\nS mkdir photos/Sub\nS mkdir photos/Sub/deep\nrefresh A\nrefresh B\nS remove photos/Sub\n"
     "B write photos/Sub/deep/m.txt 40 r48.6\nS rename photos Ärger\nS mkdir photos\nS mkdir photos/Sub\n"
     "S mkdir photos/Sub/deep\nrefresh B\nround\n"},
    // A makes a folder of the name B gives a folder, and moves a known folder into it: the new
    // folder is merged into B's, whose own file stays in it on both devices.
    {"NewFolderHoldingAMovedFolderMergesIntoTheServerFolderRenamedToItsName",
     "S mkdir docs\nrefresh B\nA mkdir Sub\nB write docs/x.bin 296 r48.3\nB rename docs Docs\nrefresh A\n"
     "B rename Docs Résumé\nA mkdir Résumé\nA move Sub Résumé\nrefresh B\nround\n"},
    // ... and a file of A's new folder meeting a new file of B's of one name gets its conflict
    // name where the merge put it.
    {"NewFolderMergedIntoTheServerFolderGivesItsFileAConflictName",
     "S mkdir docs\nS write docs/y.txt 30 r48.18\nrefresh A\nrefresh B\nB rename docs Résumé\n"
     "B write Résumé/y2.txt 31 r48.19\nA mkdir Résumé\nA write Résumé/y2.txt 33 r48.20\nrefresh B\nround\n"},
    // The server renames a file and makes a folder of its old name while B edits the file: the
    // folder comes down under a clash name, and B's edit is kept.
    {"EditedFileHereMeetsAServerFolderMadeAtItsOldName",
     "A write f.txt 30 r48.9\nrefresh A\nrefresh B\nS rename f.txt g.txt\nS mkdir f.txt\n"
     "S write f.txt/in.txt 20 r48.10\nB write f.txt 50 r48.11\nrefresh B\nround\n"},
    // ... and so does a folder the server renames to that name.
    {"EditedFileHereMeetsAServerFolderRenamedToItsOldName",
     "A write f.txt 30 r48.24\nA mkdir d\nA write d/in.txt 20 r48.25\nrefresh A\nrefresh B\nS rename f.txt g.txt\n"
     "S rename d f.txt\nB write f.txt 50 r48.26\nrefresh B\nround\n"},
    // A renames a file by its case and back while the server gets a new file of its first name:
    // A's file goes aside under a conflict name with its own item, whose only server change was
    // A's first rename, and the server's file comes down; nothing is sent twice or deleted.
    {"FileRenamedBackByCaseMeetsANewServerFileOfThatName",
     "S write Café.txt 230 r48.16\nrefresh B stall path=/sapi/media/folder action=get millis=1869\nrefresh A\n"
     "A rename Café.txt café.txt\nrefresh A\nS write Café.txt 8301 r48.17\nA rename café.txt Café.txt\nrefresh A\n"
     "round\n"},
    // B renames Q to W and P to Q while A deletes Q: B sends both renames, Q's first, and the
    // deletion meets B's W, not the folder that now has Q's name.
    {"FolderNamesPassedAlongHereAreRenamesOfEach",
     "A mkdir P\nA write P/a.txt 30 r48.7\nA mkdir Q\nA write Q/b.txt 40 r48.8\nrefresh A\nrefresh B\n"
     "B rename Q W\nB rename P Q\nA remove Q\nrefresh A\nrefresh B\nround\n"},
    // ... files of one name in both stay with their folders, and a later server edit of the one
    // in the folder now named Q arrives there; a rename the server refuses is made next time.
    {"FolderNamesPassedAlongHereKeepWhatEachHolds",
     "A mkdir P\nA write P/x.txt 30 r48.21\nA mkdir Q\nA write Q/x.txt 40 r48.22\nrefresh A\nrefresh B\n"
     "B rename Q W\nB rename P Q\nrefresh B\nS write Q/x.txt 50 r48.23\nrefresh B\nround\n"
     "B rename W V\nB rename Q W\nrefresh B http-error path=/sapi/media/folder action=save status=500 index=1\n"
     "round\n"},
    // ... and a file deleted in W while a new file of its name is made in Q is a deletion there.
    {"FolderNamesPassedAlongHereKeepTheChangesInside",
     "A mkdir P\nA write P/a.txt 30 r48.27\nA mkdir Q\nA write Q/b.txt 40 r48.28\nrefresh A\nrefresh B\n"
     "B rename Q W\nB rename P Q\nB remove W/b.txt\nB write Q/b.txt 12 r48.29\nrefresh B\nrefresh A\nround\n"},
    // A makes a folder inside one the server renames in the same refresh: the new folder is
    // recorded with its identity where it stands then, so when A renames its parent later the
    // folder moves along instead of coming back as a second folder of its name; so also when the
    // server makes a new folder where A's stood.
    {"NewFolderInAFolderTheServerRenamesIsKnownWhenItsParentMovesLater",
     "B mkdir Résumé\nrefresh B\nrefresh A\nS rename Résumé docs\nA mkdir Résumé/docs\nrefresh A\n"
     "S write docs/docs/b.txt 175 r48.30\nA rename docs Ärger\nround\n"
     "S mkdir P\nrefresh A\nround\nS rename P Q\nS mkdir P\nS mkdir P/n\nA mkdir P/n\nrefresh A\n"
     "S write Q/n/b.txt 175 r48.31\nA rename Q Z\nround\n"},
    // A moves P into Q and renames Q to W, then W to Z in a refresh killed early; B, not knowing
    // of it, moves P into Q too: one move made twice, which B settles in its cache, instead of
    // taking it for moves to two places and sending P up again as a second folder of its name.
    {"SameFolderMoveOnBothSidesIntoAFolderRenamedThere",
     "A mkdir P\nA write P/a.txt 40 r49.1\nA mkdir Q\nrefresh A\nrefresh B\nround\nA move P Q\nA rename Q W\n"
     "refresh A\nA rename W Z\nB move P Q\nS mkdir W/P/Photos\nrefresh A kill millis=60\nrefresh B\nround\n"},
    // ... and so when B renames Q to W itself.
    {"SameFolderMoveOnBothSidesIntoAFolderRenamedHere",
     "A mkdir P\nA write P/a.txt 40 r49.2\nA mkdir Q\nrefresh A\nrefresh B\nround\nS move P Q\nS mkdir Q/P/Photos\n"
     "B move P Q\nB rename Q W\nrefresh B\nround\n"},
    // ... and so when B, making that move, makes a new P where P was: P's record goes with the
    // folder moved into Q, and the new P goes up as a folder of its own, instead of B taking it
    // for the P the server moved, never sending it, and both sides ending with two copies of P.
    {"SameFolderMoveOnBothSidesThenANewFolderUnderItsOldName",
     "A mkdir P\nA mkdir Q\nrefresh A\nrefresh B\nA move P Q\nA rename Q W\nrefresh A\nB move P Q\nB mkdir P\n"
     "S mkdir W/P/Photos\n"},
    // ... but not below a folder each side renamed its own way (Q to Z on A, to Résumé on B):
    // each keeps its copy of that tree, and P goes with the copy it is in.
    {"SameFolderMoveOnBothSidesBelowAFolderRenamedApart",
     "A mkdir P\nA mkdir Q\nA mkdir Q/R\nrefresh A\nrefresh B\nA move P Q/R\nA rename Q Z\nB move P Q/R\n"
     "B rename Q R\xC3\xA9sum\xC3\xA9\nround\n"},
    // P moved to two places, the server's below a folder the server renamed: B records the
    // server's P below that folder as its cache holds it, so a refresh that ends before B renames
    // the folder leaves P to go along with it, not waiting below a name the server gave up.
    {"FolderMovedApartBelowAFolderRenamedOnTheServer",
     "B mkdir P\nB write P/a.txt 40 r50.1\nB mkdir Q\nrefresh B\nS move P Q\nS rename Q Y\nB mkdir X\nB move P X\n"
     "refresh B http-error path=/sapi/media/folder action=save status=503\nS rename Y Z\nrefresh B\nround\n"},
    // Q deleted on B while A renamed it away and back (the stall puts that change seconds after
    // B's copy, so B sees one): the server's change wins and B makes Q anew, instead of ending
    // its refresh in an error for want of a Q to update.
    {"FolderDeletedHereRenamedAwayAndBackOnTheServer",
     "A mkdir Q\nA write Q/q.txt 40 r51.1\nrefresh A\nrefresh B\nA rename Q W\n"
     "refresh A stall path=/sapi/profile/changes action=get millis=2500\nA rename W Q\nrefresh A\nB remove Q\n"
     "refresh B\nround\n"},
    // docs deleted on both sides in a refresh whose cache write of that fails (the stall puts the
    // deletion a second before A's refresh, so the feed names it once): the deletion waits for
    // the next refresh, instead of A keeping docs's record, taking the server's new docs for it
    // and sending c.txt into the deleted folder at every refresh.
    {"DeletedOnBothSidesWhileTheCacheCannotDropTheRecord",
     "S mkdir docs\nrefresh A\nround\nS remove docs\nA remove docs\n"
     "refresh B stall path=/sapi/profile/changes action=get millis=1500\nrefresh A store-write index=48\nround\n"
     "S mkdir docs\nS write docs/b.txt 67 r52.1\nrefresh A\nround\nA write docs/c.txt 30 r52.2\nrefresh A\nround\n"},
    // A holds a file of its own named été.txt, decomposed, that it cannot read, never sent;
    // B's, appended to while it uploaded, meets it on A, comes down under a clash name and goes up
    // under that name: named aside for A's file, not for the append.
    {"AppendedFileMeetsAnUnsentFileOfItsNameOnTheOtherDevice",
     "A write e\xCC\x81te\xCC\x81.txt 389 r60.1\nA unreadable e\xCC\x81te\xCC\x81.txt\nrefresh A\n"
     "B write \xC3\xA9t\xC3\xA9.txt 6734 r60.2\nrefresh B\nround\nB write \xC3\xA9t\xC3\xA9.txt 546375 r60.3\n"
     "refresh B append-during-upload path=\xC3\xA9t\xC3\xA9.txt bytes=51554 token=r60.4\nrefresh B\nrefresh A\n"
     "round\n"},
    // Seed 7900476: B renames a folder onto the name of a folder new on the server, while the
    // server renames a subfolder of it and deletes one below, whose file B deleted too, and B
    // writes a file in the renamed subfolder. B's folder steps aside under a clash name with the
    // server's changes below it and B's new file, instead of "Not handled folder path conflict",
    // which made the server folder's subfolder in B's folder while the refresh reported success.
    {"FolderRenamedHereOntoANewServerFolderStepsAsideWithWhatTheServerChangedBelowIt",
     "S mkdir X\nS mkdir X/D\nS mkdir X/D/E\nS write X/D/E/f.txt 40 r62.1\nS write X/D/g.txt 50 r62.2\n"
     "refresh A\nrefresh B\nround\nA mkdir N\nA mkdir N/docs\nrefresh A\nB rename X N\nB remove N/D/E/f.txt\n"
     "B write N/D/new.txt 60 r62.3\nS rename X/D D2\nS remove X/D2/E\nrefresh B\nround\n"},
    // Seed 7900642: A's edit of notes.md is cut off on its way up; B's, appended to while it
    // uploads, goes up; the server deletes the file and A's edit goes up as a new file of that
    // name. B's meets it as the conflict it is and is named aside: two edits, not the append.
    {"AppendedFileMeetsAnEditNotYetSentFromTheOtherDevice",
     "S write notes.md 240 r61.1\nrefresh A\nrefresh B\nround\nA write notes.md 19063 r61.2\n"
     "refresh A drop-upload bytes=2986\nB write notes.md 915594 r61.3\n"
     "refresh B append-during-upload path=notes.md bytes=180160 token=r61.4\nS remove notes.md\nrefresh A\n"
     "refresh B\nround\n"},
    // A's record of B's edit of naïve.txt, downloaded, fails to be written; the server renames
    // the file away and back, so the feed names it again with the content A now holds. A records
    // the file as in sync instead of naming its own download aside as a conflict.
    {"DownloadWhoseRecordFailedMeetsTheSameVersionAgain",
     "B write na\xC3\xAFve.txt 400 r64.1\nrefresh B\nrefresh A\nround\nB write na\xC3\xAFve.txt 9000 r64.2\n"
     "refresh B\nrefresh A store-write index=45\nS rename na\xC3\xAFve.txt x.txt\nS rename x.txt na\xC3\xAFve.txt\n"
     "refresh A\nround\n"},
    // Seed 7906318: B's naïve.txt, appended to while it uploaded, comes down to A, whose record
    // of it fails to be written; B edits it again. A takes the file it holds for the version it
    // fetched before and the edit comes over it, instead of its own download being named aside
    // as a conflict with the appended content.
    {"DownloadWhoseRecordFailedMeetsANewerVersion",
     "refresh A\nB write na\xC3\xAFve.txt 9000 r65.1\n"
     "refresh B append-during-upload path=na\xC3\xAFve.txt bytes=8000 token=r65.2\nrefresh B\n"
     "refresh A store-write index=45\nB write na\xC3\xAFve.txt 520 r65.3\nrefresh B\nrefresh A\nround\n"},
    // B's refresh is to fail its 500th store write, which it never makes, while a.txt there
    // cannot be read: the open refused for a.txt is no failed store write, and the refresh that
    // leaves a.txt out and succeeds reports what happened.
    {"UnreadableFileRefusedInARefreshWhoseStoreWriteFaultNeverComes",
     "B write a.txt 529 r63.1\nB unreadable a.txt\nrefresh B store-write index=500\nround\n"},
    // Seed 7906465: B's a.txt, appended to while it goes up, new or synced before, is emptied
    // (left out) and renamed before the next refresh sends it whole. The server's version came
    // from B, so its going is B's to send: the server deletes a.txt, instead of keeping it while
    // B holds nothing there and its refreshes report success.
    {"FileAppendedWhileItUploadsThenEmptiedAndRenamedGoesFromTheServer",
     "B write a.txt 863125 r65.1\nrefresh B append-during-upload path=a.txt bytes=176332 token=r65.2\nround\n"
     "B truncate a.txt\nrefresh B\nB rename a.txt na\xC3\xAFve.txt\nrefresh B\nrefresh A\nround\n"},
    {"SyncedFileAppendedWhileItUploadsThenEmptiedAndRenamedGoesFromTheServer",
     "B write a.txt 300 r66.1\nrefresh B\nrefresh A\nround\nB write a.txt 863125 r66.2\n"
     "refresh B append-during-upload path=a.txt bytes=176332 token=r66.3\nround\nB truncate a.txt\nrefresh B\n"
     "B rename a.txt na\xC3\xAFve.txt\nrefresh B\nrefresh A\nround\n"},
    {"FolderTakesTheNameAnotherGaveUpOlderFirst",
     "S mkdir a\nS mkdir b\nS write a/x.txt 40 r23.1\nrefresh A\nround\n"
     "S rename b c\nS rename a b\nrefresh A\nround\n"},
    // Seed 7906210: A renames a folder, makes a folder in a subfolder of it, and the server
    // deletes that subfolder. The deletion takes the empty new folder with it, and its upload no
    // longer follows into a parent the server no longer has, which ended the refresh in an error.
    // Then with a file made there, which keeps the subfolder and goes up; with the folder two
    // levels up moved here; and with that folder renamed on the server instead.
    {"FolderMadeHereInAFolderTheServerDeletedBelowAFolderRenamedHereGoesWithIt",
     "S mkdir docs\nS mkdir docs/photos\nS write docs/photos/a.txt 60 r65.1\nrefresh A\nround\n"
     "A rename docs work\nA mkdir work/photos/new\nS remove docs/photos\nrefresh A\nround\n"},
    {"FileMadeHereInAFolderTheServerDeletedBelowAFolderRenamedHereKeepsItAndGoesUp",
     "S mkdir docs\nS mkdir docs/photos\nS write docs/photos/a.txt 60 r65.2\nrefresh A\nround\n"
     "A rename docs work\nA write work/photos/new.txt 70 r65.3\nS remove docs/photos\nrefresh A\nround\n"},
    {"FolderMadeHereInAFolderTheServerDeletedTwoLevelsBelowAFolderMovedHereGoesWithIt",
     "S mkdir docs\nS mkdir docs/d\nS mkdir docs/d/photos\nS write docs/d/photos/a.txt 60 r65.4\nS mkdir top\n"
     "refresh A\nround\nA move docs top\nA mkdir top/docs/d/photos/new\nS remove docs/d/photos\nrefresh A\n"
     "round\n"},
    {"FolderMadeHereInAFolderTheServerDeletedBelowAFolderItRenamedGoesWithIt",
     "S mkdir docs\nS mkdir docs/photos\nS write docs/photos/a.txt 60 r65.5\nrefresh A\nround\n"
     "A mkdir docs/photos/new\nS remove docs/photos\nS rename docs work\nrefresh A\nround\n"},
    // Seed 7908983: a folder renamed here cannot go up in the refresh that takes the server's
    // rename of the folder above it. It is fetched again where the server has it, instead of
    // where that folder stood before, which made the folders above it anew there and sent them
    // up as new ones.
    {"FolderRenamedHereThatCannotGoUpIsFetchedWhereTheServerMovedItsFolder",
     "S mkdir p\nS mkdir p/q\nS write p/q/a.txt 100 r67.1\nrefresh A\nround\nS rename p P\nA rename p/q x\n"
     "refresh A error-envelope path=/sapi/media/folder action=save code=SVR-1000\nrefresh A\nround\n"},
    // Seed 7912350 (there, a refresh killed after it made a folder here and before it recorded
    // it): a folder deleted and made again here, inside a folder moved here, while the server adds
    // to it. It is the recorded folder, as one at its own path is, instead of a new one that went
    // up beside the server's, which then stood twice.
    {"FolderMadeAgainHereInsideAFolderMovedHereIsTheRecordedOne",
     "S mkdir p\nS mkdir p/q\nS mkdir p/q/w\nS write p/q/w/a.txt 100 r68.1\nrefresh A\nround\nA remove p/q\n"
     "A mkdir p/q\nS write p/q/w/a.txt 120 r68.2\nA mkdir r\nA move p r\nrefresh A\nround\n"},
    // Seed 7916298: a folder and a folder below it renamed here, and renamed otherwise by the
    // server. The lower one is fetched again where the server has it with what it holds, instead
    // of what it holds being recorded under its old name below the upper one's new name, where
    // the server's file could not be placed refresh after refresh. Then with a folder between
    // the two, which the lower one's old name was made again in and sent up as a new one.
    {"FolderAndAFolderBelowItRenamedOtherwiseOnBothSidesComeDownWhole",
     "S mkdir p\nS mkdir p/r\nS write p/r/a.txt 100 r72.1\nrefresh A\nround\nA rename p P\nA rename P/r R\n"
     "S rename p Q\nS rename Q/r T\nrefresh A\nround\n"},
    {"FolderAndAFolderTwoLevelsBelowItRenamedOtherwiseOnBothSidesComeDownWhole",
     "S mkdir p\nS mkdir p/q\nS mkdir p/q/r\nS mkdir p/q/r/s\nS write p/q/r/s/a.txt 100 r72.2\nrefresh A\nround\n"
     "A rename p P\nA rename P/q/r R\nS rename p Q\nS rename Q/q/r T\nrefresh A\nrefresh A\nround\n"},
    // Seed 7918012: a synced folder the server renames under a name hidden here goes there with
    // a file that cannot be read, new here or edited; the file stays there, the device's own.
    // Once it can be read and the server shows the folder again, the file goes up in the refresh
    // that brings the folder back, instead of that refresh reporting success without it. A synced
    // file that went along stays as recorded through a refresh meanwhile, instead of being taken
    // for one left out by the filters and fetched again onto itself, under a clash name, once shown.
    {"NewFileUnreadableGoesWithItsFolderRenamedHiddenAndUpInTheRefreshThatShowsIt",
     "S mkdir docs\nS write docs/b.txt 50 r73.5\nrefresh B\nB write docs/a.txt 98 r73.1\nround\n"
     "S rename docs .docs\nrefresh B unreadable path=docs/a.txt\nround\nrefresh B\nS rename .docs docs\n"
     "refresh B\nround\n"},
    {"NewFileWithoutReadPermissionGoesWithItsFolderRenamedHiddenAndUpInTheRefreshThatShowsIt",
     "S mkdir docs\nrefresh B\nround\nB write docs/a.txt 98 r73.2\n"
     "B unreadable docs/a.txt\nS rename docs .docs\nrefresh B\nround\nB readable .docs/a.txt\n"
     "S rename .docs docs\nrefresh B\nround\n"},
    {"EditedFileUnreadableGoesWithItsFolderRenamedHiddenAndUpInTheRefreshThatShowsIt",
     "S mkdir docs\nS write docs/a.txt 100 r73.3\nrefresh B\nround\nB write docs/a.txt 150 r73.4\n"
     "B unreadable docs/a.txt\nS rename docs .docs\nrefresh B\nround\nB readable .docs/a.txt\n"
     "S rename .docs docs\nrefresh B\nround\n"},
    // Seed 7916369: the server shows a folder B left out for its hidden name, and B's refresh ends
    // at a failed upload after it made the folder, before what the folder holds came down. The
    // next refresh fetches it, what keeps a hidden name staying left out, instead of the records
    // staying left out at shown paths while every refresh reported success.
    {"FolderShownAgainByARefreshThatFailsAfterMakingItBringsWhatItHoldsNext",
     "S mkdir .photos\nS write .photos/notes.md 314 r75.1\nS mkdir .photos/a\nS write .photos/a/b.txt 120 r75.2\n"
     "S write .photos/.x 30 r75.3\nS mkdir .photos/.git\nS write .photos/.git/c.txt 40 r75.4\nrefresh B\nround\n"
     "S rename .photos Sub\nB write x.bin 422 r75.5\nrefresh B drop-upload bytes=67\nrefresh B\nround\n"},
    // Seed 7916188: a file made here where the server has an empty file, which the server then
    // writes and renames hidden. The engine pairs the file with the empty file's record, so it
    // waits in the refresh that meets the server's change and goes up as a file of its own in
    // the next; the simulation took the wait for success over sides that differ.
    {"MadeHereWhereTheServerWritesAnEmptyFileAndHidesItGoesUpInTheNextRefresh",
     "S write a.txt 313 r76.1\nS truncate a.txt\nrefresh B\nround\nS write a.txt 50 r76.2\nB write a.txt 184 r76.3\n"
     "S rename a.txt .a.txt\nrefresh B\nrefresh B\nrefresh A\nround\n"},
    // Seed 7918574: the server moves a folder out of one it moves, into a folder it renames whose
    // turn is under way. It moves (or, deleted here, comes down) after that folder, instead of
    // first: its place was missing and was made for it under the folder's new name, which pushed
    // the renamed folder aside under a clash name sent to the server, its content doubled there.
    {"FolderTheServerMovesBackIntoAFolderItRenamesComesDownAfterIt",
     "S mkdir g\nS mkdir g/f\nS mkdir g/f/x\nS write g/f/x/a.txt 100 r77.1\nS write g/f/b.txt 110 r77.2\n"
     "S write g/c.txt 120 r77.3\nrefresh A\nround\nA remove g/f/x\nS move g/f /\nS move f/x g\nS rename g a\n"
     "refresh A\nround\n"},
    {"FolderTheServerMovesBackIntoAFolderItRenamesMovesAfterIt",
     "S mkdir g\nS mkdir g/f\nS mkdir g/f/x\nS write g/f/x/a.txt 100 r78.1\nS write g/f/b.txt 110 r78.2\n"
     "S write g/c.txt 120 r78.3\nrefresh A\nround\nS move g/f /\nS move f/x g\nS rename g a\nrefresh A\nround\n"},
    // The same below an unchanged folder in the renamed one: the nearest folder above that the
    // server still makes or moves goes first, not only the parent.
    {"FolderTheServerMovesBelowAFolderItRenamesMovesAfterIt",
     "S mkdir g\nS mkdir g/sub\nS mkdir g/f\nS mkdir g/f/x\nS write g/f/x/a.txt 100 r79.1\nS write g/f/b.txt 110 r79.2\n"
     "refresh A\nround\nS move g/f /\nS move f/x g/sub\nS rename g m\nrefresh A\nround\n"},
    // The server moves a folder below a folder it renames to the moved one's name: the moved one
    // steps aside first, at any depth below, instead of the renamed one taking a clash name on
    // every device; deleted here, it steps aside by its records and comes down at its new place.
    {"FolderTheServerMovesBelowTheFolderTakingItsNameStepsAsideFirst",
     "S mkdir a\nS write a/a.txt 100 r80.1\nS mkdir b\nS mkdir b/sub\nS write b/sub/b.txt 110 r80.2\nrefresh A\nround\n"
     "S move a b/sub\nS rename b a\nrefresh A\nround\n"},
    {"FolderDeletedHereThatTheServerMovesBelowTheFolderTakingItsNameComesDownThere",
     "S mkdir a\nS write a/a.txt 100 r81.1\nS mkdir b\nS mkdir b/sub\nS write b/sub/b.txt 110 r81.2\nrefresh A\nround\n"
     "A remove a\nS move a b/sub\nS rename b a\nrefresh A\nround\n"},
    // The server renames a synced folder under a name hidden here and edits a file in it, while
    // the folder above it is renamed on the server, or moved here. The file's record, carried by
    // that move, takes the server's edit, and the file comes back with it once the folder shows
    // again, instead of the record being kept as one the refresh rewrote and the old version
    // being asked for.
    {"FileEditedInAFolderRenamedHiddenBelowAFolderTheServerMovesComesBackWithTheEdit",
     "S mkdir p\nS mkdir p/q\nS write p/q/a.txt 100 r82.1\nrefresh B\nround\nS rename p/q .q\n"
     "S write p/.q/a.txt 150 r82.2\nS rename p P\nrefresh B\nround\nS rename P/.q q\nrefresh B\nround\n"},
    {"FileEditedInAFolderRenamedHiddenBelowAFolderMovedHereComesBackWithTheEdit",
     "S mkdir p\nS mkdir p/q\nS write p/q/a.txt 100 r83.1\nS mkdir w\nrefresh B\nround\nS rename p/q .q\n"
     "S write p/.q/a.txt 150 r83.2\nB move p w\nrefresh B\nround\nS rename w/p/.q q\nrefresh B\nround\n"},
    // The server deletes a synced subfolder and renames its folder under a name hidden here: the
    // subfolder goes from where it stands here, and the folder leaves B in that refresh, instead
    // of the deletion looking for it at the hidden name and what it held keeping the folder here
    // while the refresh reported success.
    {"FolderTheServerDeletesBelowAFolderItRenamesHiddenGoesFromWhereItStandsHere",
     "S mkdir p\nS mkdir p/q\nS write p/q/a.txt 100 r84.1\nS write p/b.txt 100 r84.2\nrefresh B\nround\n"
     "S remove p/q\nS rename p .p\nrefresh B\nround\nS rename .p p\nrefresh B\nround\n"},
    // A synced folder the server renames under a name hidden here leaves B; once shown again, the
    // download of what it holds fails. The next refresh fetches the files, instead of reading them
    // as deleted here, their records still tagged with the copies B had, and trashing them.
    {"FileOfAFolderShownAgainWhoseFetchFailsComesDownInTheNextRefresh",
     "S mkdir docs\nS write docs/a.txt 100 r85.1\nS write docs/b.txt 120 r85.2\nrefresh B\nround\n"
     "S rename docs .docs\nrefresh B\nS rename .docs docs\nrefresh B http-error path=/sapi/download/file status=503\n"
     "refresh B\nround\n"},
    // Seed 7918790: the server moves a folder out of one that leaves a folder it moves, into that
    // folder. It goes after that folder, instead of first, where its move found no place and the
    // refresh reported success, while the folder under a hidden name below it was made there
    // anew and the folder coming took a clash name.
    {"FolderMovedOutOfALeavingFolderIntoTheFolderItLeavesGoesAfterThatFolder",
     "S mkdir a\nS mkdir a/p5\nS mkdir a/p5/p6\nS mkdir a/p5/p6/p7\nS mkdir a/p5/p6/p7/p8\nS mkdir a/p5/p6/p7/p8/p9\n"
     "S mkdir a/p5/p6/p7/p8/p9/p10\nrefresh A\nA mkdir a/p5/Sub\nS rename a/p5/p6/p7/p8/p9/p10 .p10\nrefresh A\n"
     "S move a/p5/p6/p7 /\nS move a/p5 /\nS move p7/p8/p9 p5/Sub\n"},
    // Seed 7918790: a file made here in a folder the server renamed to a name hidden here, where
    // another device's file of that name went up first: this one goes up under a conflict name,
    // instead of as a second file at that path on the server, which hid the other device's file.
    // Then with a folder above moved here, below which the file was looked for at the old place
    // and sent as new into the server's folder all the same.
    {"NewFileInAFolderTheServerHidesGoesUpBesideTheServersFileOfItsName",
     "S mkdir p1\nS mkdir p1/p2\nS mkdir p1/p2/p3\nS mkdir p1/p2/p3/p4\nrefresh B\nrefresh A\nS rename p1/p2 .p2\n"
     "B write p1/p2/p3/p4/\xC3\xA9t\xC3\xA9.txt 33 r86.1\nA write p1/p2/p3/p4/\xC3\xA9t\xC3\xA9.txt 230 r86.2\n"
     "refresh A\nround\nrefresh B\nround\n"},
    {"NewFileInAFolderTheServerHidesBelowAFolderMovedHereGoesUpBesideTheServersFileOfItsName",
     "S mkdir q\nS mkdir q/p1\nS mkdir q/p1/p2\nS mkdir q/p1/p2/p3\nrefresh B\nrefresh A\nS rename q/p1/p2 .p2\n"
     "B write q/p1/p2/p3/\xC3\xA9t\xC3\xA9.txt 33 r86.3\nA write q/p1/p2/p3/\xC3\xA9t\xC3\xA9.txt 230 r86.4\n"
     "B move q/p1 /\nrefresh A\nround\nrefresh B\nround\n"},
    // Seed 7918564: the server moves a file into a folder it renames, onto the name of a file it
    // renames there. Placed under a clash name while the other still held the name, the file takes
    // its own name once that one left it, instead of keeping the clash name, as the refresh
    // reported success, and sending it to the server.
    {"FileMovedIntoAFolderTheServerRenamesTakesTheNameAFileRenamedThereLeft",
     "S mkdir photos\nS write photos/Report.doc 3000 r87.1\nS write Report.doc 100 r87.2\nrefresh B\nround\n"
     "S rename photos/Report.doc \xC3\xA9t\xC3\xA9.txt\nS move Report.doc photos\nS rename photos docs\nrefresh B\n"
     "round\n"},
    // Seed 7930329: a folder renamed here goes to the server, but the write that moves its
    // children's records fails. The folder's record stays at the old path, so the next refresh
    // makes the move again, instead of the children staying recorded at their old paths under a
    // record at the new one, a server edit of a file in it then landing as a conflict copy while
    // the refresh reported success.
    {"FolderRenamedHereWhoseChildrenRecordsFailToMoveIsMovedAgainNextRefresh",
     "S mkdir docs\nS mkdir docs/sub\nS write docs/sub/a.txt 100 r88.1\nrefresh B\nround\nB rename docs work\n"
     "refresh B store-write index=35\nrefresh B\nS write work/sub/a.txt 150 r88.2\nrefresh B\nround\n"},
    // Seed 7916216: a synced folder the server renames hidden while it renames a folder above it,
    // with a change made here below it. The change is sent from where the folder stands once the
    // folder above moved here, instead of from the path it had before, where nothing stood: a
    // file renamed here was lost, a folder made here failed every refresh, and a file emptied
    // here had its record written there, which the next refresh sent to the server's trash.
    {"FileRenamedHereInAFolderTheServerHidesBelowOneItRenamesGoesUpFromWhereItIs",
     "S mkdir work\nS mkdir work/docs\nS write work/docs/a.txt 100 r90.1\nS write work/docs/b.txt 120 r90.2\n"
     "refresh B\nround\nB rename work/docs/a.txt c.txt\nS rename work Sub\nS rename Sub/docs .docs\nrefresh B\n"
     "round\nS write Sub/.docs/c.txt 140 r90.3\nrefresh B\nround\nS rename Sub/.docs docs\nrefresh B\nrefresh A\n"
     "round\n"},
    {"FolderMadeHereInAFolderTheServerHidesBelowOneItRenamesGoesUpFromWhereItIs",
     "S mkdir work\nS mkdir work/docs\nS write work/docs/a.txt 100 r91.1\nrefresh B\nround\nB mkdir work/docs/sub\n"
     "B write work/docs/sub/n.txt 77 r91.2\nS rename work Sub\nS rename Sub/docs .docs\nrefresh B\nround\n"
     "S rename Sub/.docs docs\nrefresh B\nrefresh A\nround\n"},
    {"FileEmptiedHereInAFolderTheServerHidesBelowOneItRenamesKeepsTheServersCopy",
     "S mkdir work\nS mkdir work/docs\nS write work/docs/a.txt 100 r92.1\nS write work/docs/b.txt 120 r92.2\n"
     "refresh B\nround\nB truncate work/docs/a.txt\nS rename work Sub\nS rename Sub/docs .docs\nrefresh B\nround\n"
     "S write Sub/.docs/c.txt 140 r92.3\nrefresh B\nround\nS rename Sub/.docs docs\nrefresh B\nrefresh A\nround\n"},
    // A synced folder the server renames hidden that holds what the scan here leaves out (a file
    // renamed hidden here, an empty file made here) goes there with it, untouched, instead of
    // waiting for it to be sent and staying at its old name for good while the refresh reported
    // success.
    {"FileRenamedHiddenHereGoesWithItsFolderTheServerHidesAndBack",
     "S mkdir docs\nS write docs/a.txt 10 r93.1\nS write docs/b.txt 12 r93.2\nrefresh B\nround\n"
     "B rename docs/a.txt .a.txt\nrefresh B\nS rename docs .docs\nrefresh B\nS write .docs/c.txt 14 r93.3\n"
     "refresh B\nS rename .docs docs\nrefresh B\nrefresh A\nround\n"},
    {"EmptyFileMadeHereGoesWithItsFolderTheServerHidesAndBack",
     "S mkdir docs\nS write docs/a.txt 100 r94.1\nrefresh B\nround\nB write docs/e.txt 30 r94.2\n"
     "B truncate docs/e.txt\nS rename docs .docs\nrefresh B\nround\nS rename .docs docs\nrefresh B\nrefresh A\n"
     "round\n"},
    // Seed 7930130: a file renamed here and replaced by a link, which the server renames alike,
    // then a file written anew at its old name: the engine pairs that file with the record at
    // its path, so its edit waits with the server's move of it to where the link stands; the
    // simulation took the wait for success over sides that differ.
    {"FileWrittenWhereARecordWaitsOnALinkWaitsWithIt",
     "S write a.txt 306 r95.1\nrefresh B\nrefresh A\nA rename a.txt A.txt\nB rename a.txt A.txt\nB link A.txt in:\n"
     "refresh A\nrefresh B\nB write a.txt 208 r95.2\nrefresh B\n"},
    // Seed 7930408: the server renames a synced folder that a link stands in for on A, and edits
    // a file in it, seconds before A's refresh. The file's record, taken along by the folder's
    // move, takes the server's edit and the file comes down at the new place, instead of the edit
    // being dropped as if the refresh had rewritten the record, the old version asked for again
    // and again, and A missing the file while reporting success. The link stays, left out.
    {"FileEditedInAFolderRenamedWhereALinkStandsHereComesDownWithTheEdit",
     "S mkdir a\nS mkdir a/b\nS write a/b/e.txt 100 r89.1\nrefresh B\nrefresh A\nB rename a/b work\nrefresh B\n"
     "A link a/b in:a\nS write a/work/e.txt 120 r89.2\nrefresh B stall path=/sapi/download/file millis=2500\n"
     "refresh A\nround\nA unlink a/b\nrefresh A\nround\n"},
    // A folder the server renames, but the write that moves its children's records here fails.
    // The folder's record is left unwritten too, so the next refresh meets the folder moved on both
    // sides and records the whole move, instead of a record at the new path above children left at
    // the old ones, a server edit of a file in it then landing as a conflict copy while the refresh
    // reported success. The same for one coming back from a name hidden here: its files are
    // fetched in that refresh all the same, and the next one takes the folder standing there.
    {"FolderTheServerRenamesWhoseChildrenRecordsFailToMoveIsRecordedNextRefresh",
     "S mkdir docs\nS mkdir docs/sub\nS write docs/sub/a.txt 100 r96.1\nS write docs/b.txt 120 r96.2\nrefresh B\n"
     "round\nS rename docs work\nrefresh B store-write index=46\nrefresh B\nS write work/b.txt 150 r96.3\n"
     "refresh B\nround\n"},
    {"FolderTheServerShowsAgainWhoseChildrenRecordsFailToMoveIsRecordedNextRefresh",
     "S mkdir docs\nS mkdir docs/sub\nS write docs/sub/a.txt 100 r96.4\nS write docs/b.txt 120 r96.5\nrefresh B\n"
     "round\nS rename docs .docs\nrefresh B\nround\nS rename .docs work\nrefresh B store-write index=46\n"
     "refresh B\nS write work/b.txt 150 r96.6\nrefresh B\nround\n"},
    // A folder shown again whose files come down, but the write that records them fails. The next
    // refresh finds each file to fetch again holding the server's content: fetched, it is recorded
    // where it stands, and once the server has a newer version that one takes its place, instead
    // of each being sent as a new file beside the server's, which then came down as a clash copy.
    {"FilesOfAFolderShownAgainWhoseRecordsFailAreRecordedWhereTheyStand",
     "S mkdir docs\nS mkdir docs/sub\nS write docs/sub/a.txt 100 r98.1\nS write docs/b.txt 120 r98.2\nrefresh B\n"
     "round\nS rename docs .docs\nrefresh B\nround\nS rename .docs work\nrefresh B store-write index=80\n"
     "refresh B\nS write work/b.txt 150 r98.3\nrefresh B\nround\n"},
    {"FilesOfAFolderShownAgainWhoseRecordsFailTakeTheServersNewerVersion",
     "S mkdir docs\nS mkdir docs/sub\nS write docs/sub/a.txt 100 r98.4\nS write docs/b.txt 120 r98.5\nrefresh B\n"
     "round\nS rename docs .docs\nrefresh B\nround\nS rename .docs work\nrefresh B store-write index=80\n"
     "S write work/b.txt 150 r98.6\nS write work/sub/a.txt 90 r98.7\nrefresh B\nround\n"},
    // Seed 7960181: the server moves a folder elsewhere and a folder out from below it, while a
    // folder between the two is renamed here. The rename went first, recorded below the moved
    // folder's new place, which was not there yet; the folder moving out was not found there and
    // was made anew, empty, while its files stayed behind here and the refresh reported success.
    {"FolderTheServerMovesOutOfOneRenamedHereBelowAFolderItMoves",
     "S mkdir a\nS mkdir a/b\nS mkdir a/b/c\nS mkdir a/b/c/d\nS mkdir a/b/c/d/e\nS write a/b/c/d/e/x.txt 150 k7.1\n"
     "refresh A\nround\nS move a/b/c /\nS move c/d/e /\nA rename a/b/c/d D\nrefresh A\nround\n"},
    {"FolderTheServerMovesIntoAnotherOutOfOneRenamedHereBelowAFolderItMoves",
     "S mkdir docs\nS mkdir docs/work\nS mkdir docs/work/sub\nS mkdir docs/work/sub/photos\n"
     "S write docs/work/sub/photos/a.txt 100 k7.2\nS write docs/work/sub/b.txt 90 k7.3\nS mkdir Sub\n"
     "refresh A\nrefresh B\nround\nS move docs/work Sub\nS move Sub/work/sub/photos docs\n"
     "A rename docs/work/sub R\xC3\xA9sum\xC3\xA9\nB write docs/work/sub/c.txt 80 k7.4\nrefresh A\nrefresh B\n"
     "round\n"},
    // Seed 7950416, as short names: the server renames a folder and removes one below it, which
    // holds a link here. The removal goes before the rename here, and the folder, kept for the
    // link, was looked for to go back to the server at the name it had after the rename: not
    // found, it stayed here only, and the refresh reported success. It goes back from where it
    // stands; the file the server removed with it goes to the trash.
    {"FolderTheServerRemovesBelowOneItRenamesGoesBackThereForTheLinkItHoldsHere",
     "S mkdir a\nS mkdir a/b\nS mkdir a/b/c\nS write a/b/c/e.txt 100 r99.1\nS write a/f.txt 120 r99.2\nrefresh B\n"
     "round\nB link a/b/c/l out:file\nS rename a x\nS remove x/b\nrefresh B\nrefresh A\nround\n"},
    // Seed 7980759: a file that grew while it went up, its record waiting for the server's check,
    // which the server renames or moves while a new file takes its old name. The server's move was
    // taken for a new check status alone: the file was never moved here, the new file's record
    // took its path and the renamed one never came down while the refresh reported success. It
    // comes down where the server put it, and the edit here goes up beside the new file.
    {"FileThatGrewWhileItWentUpRenamedOnTheServerWithANewFileAtItsName",
     "B write a.txt 100000 r112.1\nrefresh B append-during-upload path=a.txt bytes=2000 token=r112.2\nround\n"
     "S rename a.txt x.bin\nS write a.txt 120 r112.3\nrefresh B\nrefresh A\nround\n"},
    {"FileThatGrewWhileItWentUpMovedOnTheServerWithANewFileAtItsName",
     "S mkdir docs\nB write a.txt 100000 r113.1\nrefresh B append-during-upload path=a.txt bytes=2000 token=r113.2\n"
     "round\nS move a.txt docs\nS write a.txt 120 r113.3\nrefresh B\nrefresh A\nround\n"},
    {"FileThatGrewWhileItWentUpRenamedOnTheServerWithTheOtherDevicesFileAtItsName",
     "B write a.txt 100000 r114.1\nrefresh B append-during-upload path=a.txt bytes=2000 token=r114.2\nrefresh A\n"
     "round\nS rename a.txt x.bin\nA write a.txt 120 r114.3\nrefresh A\nrefresh B\nrefresh A\nround\n"},
};

INSTANTIATE_TEST_SUITE_P(Found, SimulationRegressions, ::testing::ValuesIn(regressions),
                         [](const ::testing::TestParamInfo<Regression> &info) { return info.param.name; });

// ---- items that cannot be synchronised here, as steps ----

// The steps of these read back as written, so that a failing run replays.
TEST(SimulationText, LeftOutStepsReadBackAsWritten)
{
    const char *const lines[] = {
        "A link docs/link-s1_2 in:docs/a.txt",
        "B link x.bin rel:",
        "A link y out:folder",
        "B link z dangling",
        "A unlink docs/link-s1_2",
        "B unreadable a.txt",
        "B readable a.txt",
        "A unreadable Report-*.doc",
        "refresh A append-during-upload path=g.bin bytes=4096 token=s1.9",
        "S rename docs/a.txt .syncmetadata",
        "S move a.txt .work",
    };
    for (const std::string line : lines) {
        Steps steps;
        std::string error;
        ASSERT_TRUE(parse(line, &steps, &error)) << error;
        ASSERT_EQ(steps.size(), 1u) << line;
        EXPECT_EQ(toText(steps.front()), line);
    }
}

struct LeftOutCase
{
    const char *name;
    std::string steps;
    friend void PrintTo(const LeftOutCase &c, std::ostream *out) { *out << c.name; }
};

class SimulationLeftOut : public ::testing::TestWithParam<LeftOutCase>
{
};

// Each holds something left out while the rest syncs, told with its reason, then the cause goes.
TEST_P(SimulationLeftOut, Pass)
{
    Steps steps;
    std::string error;
    ASSERT_TRUE(parse(GetParam().steps, &steps, &error)) << error;
    expectPasses(replay(steps));
}

namespace {

// A name of `bytes` bytes: plain letters, or "\xE6\xBC\xA2" (three bytes each) and ".txt".
std::string sizedName(const std::string &stem, std::size_t bytes, bool multibyte)
{
    std::string name = stem;
    while (name.size() + (multibyte ? 3 : 1) + 4 <= bytes)
        name += multibyte ? "\xE6\xBC\xA2" : "n";
    return name + ".txt";
}

const std::string longName = sizedName("t3-", 300, false);
const std::string atTheLimit = sizedName("t2-", 255, false);
const std::string multibyteAtTheLimit = sizedName("t2-", 244, true);
const std::string longFolder = "t19-" + std::string(296, 'n');
const std::string hiddenNameOfManyKilobytes = "." + sizedName("h3-", 60000, false);

// Seventeen server folders, one in the other, of 240-byte names: a file in the sixteenth fits
// here, the path of one in the seventeenth is deeper than the system opens. `last` is its path.
std::string deepServerFolders(const std::string &stem, std::string &last, int levels = 17)
{
    std::string steps;
    for (int level = 1; level <= levels; ++level) {
        std::string name = stem + "d" + std::to_string(level) + "-";
        name.resize(240, 'n');
        last += (last.empty() ? "" : "/") + name;
        steps += "S mkdir " + last + "\n";
    }
    return steps;
}

std::string deepest;
const std::string deepFolders = deepServerFolders("t27", deepest);

// The first `count` folders of the path, as a path.
std::string topFolders(const std::string &path, int count)
{
    std::size_t end = 0;
    for (int level = 0; level < count && end != std::string::npos; ++level)
        end = path.find('/', level == 0 ? 0 : end + 1);
    return path.substr(0, end);
}

// A second chain; the server moves its fifth folder to the top, where all below it fits, and
// gives the fourth, which that one leaves, a name hidden here.
std::string deepest31;
const std::string deepFolders31 = deepServerFolders("t31", deepest31);
const std::string fourth31 = topFolders(deepest31, 4);
const std::string deepestMovedUp31 = deepest31.substr(fourth31.size() + 1);

std::string deepest32;
const std::string folders32 = deepServerFolders("t32", deepest32, 7);

// A chain of fifteen; the server renames the fourth "docs" and removes the eighth below it.
std::string deepest100;
const std::string folders100 = deepServerFolders("r100", deepest100, 15);
const std::string fourth100 = topFolders(deepest100, 4);
const std::string eighthRenamed100 =
    topFolders(deepest100, 3) + "/docs" + topFolders(deepest100, 8).substr(fourth100.size());

// A third chain; the server renames its second folder and gives the seventh a name hidden here.
std::string deepest102;
const std::string deepFolders102 = deepServerFolders("r102", deepest102);
const std::string seventhRenamed102 =
    topFolders(deepest102, 1) + "/Sub" + topFolders(deepest102, 7).substr(topFolders(deepest102, 2).size());

// `path` with its `level`th folder renamed `name`.
std::string renamedAt(const std::string &path, int level, const std::string &name)
{
    const std::string above = topFolders(path, level - 1);
    return (above.empty() ? "" : above + "/") + name + path.substr(topFolders(path, level).size());
}

// A fourth chain; the server gives its seventh folder a name hidden here while this device renames
// a folder above or below it and deletes the ninth.
std::string deepest109;
const std::string deepFolders109 = deepServerFolders("r109", deepest109);
std::string deepest110;
const std::string deepFolders110 = deepServerFolders("r110", deepest110);
// A short chain of seven, which all fits here.
std::string deepest111;
const std::string folders111 = deepServerFolders("r111", deepest111, 7);

// A chain of eight; another device renames the second "photos", and the server moves the fifth,
// below it, to the top.
std::string deepest105;
const std::string folders105 = deepServerFolders("r105", deepest105, 8);
const std::string fifthBelowPhotos105 =
    topFolders(deepest105, 1) + "/photos" + topFolders(deepest105, 5).substr(topFolders(deepest105, 2).size());

// Another chain; the server moves its tenth folder into the sixth, then the thirteenth, from
// there, into the eighth, renames the second to another long name and removes the thirteenth.
std::string deepest106;
const std::string deepFolders106 = deepServerFolders("r106", deepest106);
const std::size_t ninth106 = topFolders(deepest106, 9).size();
const std::string tenthMoved106 = topFolders(deepest106, 6) + deepest106.substr(ninth106);
const std::string thirteenthMoved106 = topFolders(deepest106, 6) + topFolders(deepest106, 13).substr(ninth106);
const std::string secondRenamed106 = std::string("R106d2-").append(233, 'n');
const std::string thirteenthRemoved106 = topFolders(deepest106, 1) + "/" + secondRenamed106
                                         + topFolders(deepest106, 8).substr(topFolders(deepest106, 2).size())
                                         + topFolders(deepest106, 13).substr(topFolders(deepest106, 12).size());

// Another chain; this device renames its fourth folder while the other renames a file in the
// sixteenth and the server removes the ninth and renames the second.
std::string deepest123;
const std::string deepFolders123 = deepServerFolders("r123", deepest123);

// Another chain, a file in its twelfth folder and one in its sixteenth; this device moves the
// tenth to the top, where all below it fits, in a refresh whose store write `index` fails, and
// the server renames the moved folder before the next.
std::string deepest130;
const std::string deepFolders130 = deepServerFolders("r130", deepest130);

std::string movedUpCutShortRenamedThere130(int index)
{
    const std::string tenth = topFolders(deepest130, 10);
    return deepFolders130 + "S write " + topFolders(deepest130, 12) + "/a.txt 300 r130.1\nS write "
           + topFolders(deepest130, 16) + "/b.txt 200 r130.2\nrefresh A\nround\nA move " + tenth
           + " /\nrefresh A store-write index=" + std::to_string(index) + "\nS rename "
           + tenth.substr(topFolders(deepest130, 9).size() + 1) + " r131\nrefresh A\nround\n";
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Found, SimulationLeftOut,
    ::testing::Values(
        // Seed 8001900: a folder of a deep chain moved here to the top reached the server, but
        // the refresh was cut short before recording it, and the server renamed it since. Taken
        // for a folder moved to two places, the copy here went up anew while its files were
        // fetched into folders below the server's that were never made, and every refresh ended
        // in an error. The move is recorded and the server's rename met as one.
        LeftOutCase{"FolderMovedUpHereInARefreshCutShortThatTheServerRenamesIsRenamedWhole",
                    movedUpCutShortRenamedThere130(36)},
        LeftOutCase{"FolderMovedUpHereInARefreshCutShortLaterThatTheServerRenamesIsRenamedWhole",
                    movedUpCutShortRenamedThere130(46)},
        // Links beside synced items, to a file and a folder outside, to nothing, to a folder
        // inside the root and to the root itself: each told, none followed, none changed.
        LeftOutCase{"LinksOfEveryKindToFoldersBesideItems",
                    "A write a.txt 100 t1.1\nA mkdir docs\nA write docs/b.txt 200 t1.2\nrefresh A\nrefresh B\nround\n"
                    "A link link-1 out:file\nA link docs/link-2 out:folder\nA link link-3 dangling\n"
                    "A link link-4 in:docs\n"
                    "A link docs/link-5 rel:\nB write docs/c.txt 300 t1.3\nrefresh A\nrefresh B\nrefresh A\nround\n"
                    "A unlink link-1\nA unlink link-4\nrefresh A\nround\n"},
        // Names of 255 bytes, and of 80 characters of three bytes with ".txt", sync and take edits.
        LeftOutCase{"NamesAtTheLimitSyncAndTakeEdits",
                    "A write " + atTheLimit + " 100 t2.1\nS write " + multibyteAtTheLimit
                        + " 200 t2.2\nrefresh A\nrefresh B\nround\nB write " + atTheLimit + " 120 t2.3\nrefresh B\n"
                        + "refresh A\nround\n"},
        // A server file whose name is too long here is left out and told until the server
        // renames it; then it comes down.
        LeftOutCase{"ServerFileNameTooLongComesDownOnceRenamed",
                    "A write a.txt 100 t3.1\nS write " + longName + " 60 t3.2\nrefresh A\nrefresh B\nround\nS rename "
                        + longName + " b.txt\nrefresh A\nrefresh B\nround\n"},
        // A synced folder the server moves into a folder whose name is too long here leaves this
        // side with it, after what was made and edited here inside it went up there; the settle
        // shortens the name and all of it comes down.
        LeftOutCase{"SyncedFolderTheServerMovesIntoANameTooLongGoesWithIt",
                    "B mkdir Sub\nB write Sub/a.txt 100 t18.1\nB write Sub/b.txt 120 t18.2\nrefresh B\nrefresh A\n"
                    "round\nS mkdir "
                        + longName + "\nS move Sub " + longName
                        + "\nB write Sub/a.txt 140 t18.3\nB write Sub/c.txt 60 t18.4\nrefresh B\nrefresh A\nround\n"},
        // Seed 7909418: a server folder left out for its name's length that the server renames to
        // where a link stands here waits for the link, told as the link alone, not by the name
        // it no longer has; once the link goes, it comes down.
        LeftOutCase{"FolderLeftOutForItsLengthRenamedWhereALinkStandsIsToldAsTheLink",
                    "S mkdir " + longFolder + "\nS write " + longFolder
                        + "/a.txt 100 t27.1\nrefresh A\nround\nA link photos dangling\nS rename " + longFolder
                        + " photos\nrefresh A\nround\nA unlink photos\nrefresh A\nrefresh B\nround\n"},
        // Seed 7908146: renamed onto the name of a folder renamed here, the folder here yields to
        // it under a clash name and it comes down with what it holds in that refresh, instead of
        // what it holds landing in the folder here.
        LeftOutCase{"FolderLeftOutForItsLengthRenamedOntoAFolderRenamedHereComesDownThere",
                    "S mkdir " + longFolder + "\nS write " + longFolder
                        + "/b.txt 120 t28.1\nA mkdir work\nrefresh A\nrefresh B\nround\nA rename work R\xC3\xA9sum\xC3\xA9\n"
                          "S rename "
                        + longFolder + " R\xC3\xA9sum\xC3\xA9\nrefresh A\nrefresh B\nround\n"},
        // A synced file that cannot be read for a while needs no reading.
        LeftOutCase{"SyncedFileUnreadableForAWhile", "A write a.txt 100 t4.1\nrefresh A\nrefresh B\nround\n"
                                                     "A unreadable a.txt\nrefresh A\nrefresh B\nround\n"
                                                     "A readable a.txt\nrefresh A\nround\n"},
        // A file edited here and then made unreadable: the server's edit, rename and move of it
        // wait with it, wherever the server puts it, and meet it once it can be read again.
        LeftOutCase{"EditedFileUnreadableHoldsTheServersChangesOfIt",
                    "B write a.txt 300 t5.1\nrefresh B\nrefresh A\nround\nA write a.txt 140 t5.2\nrefresh A\n"
                    "B write a.txt 500 t5.3\nB unreadable a.txt\nS rename a.txt b.txt\nS mkdir docs\n"
                    "S move b.txt docs\nrefresh B\nrefresh A\nround\nB readable a.txt\nrefresh B\nrefresh A\nround\n"},
        // Seed 7909790: the same for a new file appended to while its upload made the server's
        // file, which this side holds as that file with an edit still to send.
        LeftOutCase{"FileAppendedToWhileItUploadedThenUnreadableHoldsTheServersRename",
                    "A write x.bin 508727 t26.1\nrefresh A append-during-upload path=x.bin bytes=200041 token=t26.2\n"
                    "round\nA unreadable x.bin\nS rename x.bin b.txt\nrefresh A\nround\nA readable x.bin\n"
                    "refresh A\nrefresh B\nround\n"},
        // Unchanged since it synced, an unreadable file takes the server's rename as any other.
        LeftOutCase{"UnchangedFileUnreadableTakesTheServersRename",
                    "B write a.txt 300 t6.1\nrefresh B\nround\nB unreadable a.txt\nS rename a.txt b.txt\n"
                    "refresh B\nround\nB readable b.txt\nrefresh B\nround\n"},
        // Renamed by the server onto the name of an empty file here, it lands beside it under a
        // clash name, still the server's file as it is: nothing there to read.
        LeftOutCase{"UnchangedFileUnreadableTakesTheServersRenameOntoANameTakenHere",
                    "S write x.bin 55 t23.1\nrefresh B\nround\nB write a.txt 610 t23.2\nB truncate a.txt\n"
                    "refresh B\nround\nB unreadable x.bin\nS rename x.bin a.txt\nrefresh B\nround\n"},
        // Seed 7907831: a server file that came down beside A's file of its name, under a clash
        // name the server does not have yet, cannot be read; the server's file at its own name
        // waits with it, after another device renamed A's file, sent up meanwhile, away from there.
        LeftOutCase{"ClashCopyUnreadableHoldsTheServersFileAtItsOwnName",
                    "S write Report.doc 292 t24.1\nA write Report.doc 8510 t24.2\n"
                    "refresh A unreadable path=Report.doc\nrefresh B\nS write Report.doc 132 t24.3\n"
                    "A unreadable Report-*.doc\nrefresh A\nrefresh B\nrefresh B\nrefresh A\nround\n"},
        // A file the server moves into a folder that a link stands in for here stays where it is
        // until the link goes, then follows.
        LeftOutCase{"FileTheServerMovesWhereALinkStandsWaitsWhereItIs",
                    "A write a.txt 300 t7.1\nS mkdir work\nA link work out:folder\nrefresh A\nround\n"
                    "S move a.txt work\nrefresh A\nround\nA unlink work\nrefresh A\nround\n"},
        // Seed 7960174: so too a folder, empty or not, with the folders inside it; the other
        // device's refresh in between sends nothing of it back.
        LeftOutCase{"FolderTheServerMovesWhereALinkStandsWaitsWhereItIs",
                    "S mkdir docs\nS mkdir docs/sub\nS write docs/a.txt 300 k6.1\nS mkdir empty\nS mkdir work\n"
                    "A link work out:folder\nrefresh A\nrefresh B\nround\n"
                    "S move docs work\nS move empty work\nrefresh A\nrefresh B\nrefresh A\nround\n"
                    "A unlink work\nrefresh A\nrefresh B\nround\n"},
        // A file renamed here and then replaced by a link before a refresh saw the rename: to the
        // engine its recorded path emptied, the user's deletion, which no link holds.
        LeftOutCase{"FileRenamedHereThenReplacedByALinkIsDeleted",
                    "S write a.txt 300 t8.1\nrefresh B\nround\nB rename a.txt b.txt\nB link b.txt in:\nrefresh B\n"
                    "round\n"},
        // A folder moved here above a link: what the server had at the link's path, and a file
        // the other device adds there, move along with it and wait for the link to go.
        LeftOutCase{"FolderMovedHereAboveALinkTakesWhatItHoldsAlong",
                    "A mkdir p\nA mkdir p/s\nA write p/s/f.txt 100 t9.1\nrefresh A\nrefresh B\nround\n"
                    "A link p/s out:folder\nA mkdir o\nA move p o\nB write p/s/g.txt 50 t9.2\nrefresh B\nrefresh A\n"
                    "refresh B\nround\nA unlink o/p/s\nrefresh A\nrefresh B\nround\n"},
        // The refresh that meets links in place of a synced file and folder fails at the server:
        // what they hold waits all the same, and comes down once they go.
        LeftOutCase{"LinkMetByARefreshThatFailsAtTheServerHoldsItsPath",
                    "A write b.txt 95 t10.1\nA mkdir d\nA write d/a.txt 60 t10.2\nrefresh A\nrefresh B\nround\n"
                    "A link b.txt out:folder\nA link d dangling\n"
                    "refresh A http-error path=/sapi/profile/changes action=get status=500\nround\n"
                    "A unlink b.txt\nA unlink d\nrefresh A\nrefresh B\nround\n"},
        // Changed here while another device edits the file and then empties it: the engine
        // leaves empty files out, so the change made here waits in the refresh that meets the
        // server's and goes up beside the emptied file in the next.
        LeftOutCase{"RenamedHereWhileTheServerEmptiesItGoesUpBesideIt",
                    "B write b.txt 250 t11.1\nrefresh B\nround\nS write-same-size b.txt 250 t11.2\n"
                    "B rename b.txt B.txt\nS truncate b.txt\nrefresh B\nrefresh B\nrefresh A\nround\n"},
        LeftOutCase{"MovedHereWhileTheServerEmptiesItGoesUpBesideIt",
                    "B write b.txt 250 t12.1\nB mkdir docs\nrefresh B\nround\nS write b.txt 90 t12.2\n"
                    "B move b.txt docs\nS truncate b.txt\nrefresh B\nrefresh B\nrefresh A\nround\n"},
        LeftOutCase{"EditedHereWhileTheServerEmptiesItGoesUpBesideIt",
                    "B write b.txt 250 t13.1\nrefresh B\nround\nS write b.txt 90 t13.2\n"
                    "B write b.txt 400 t13.3\nS truncate b.txt\nrefresh B\nrefresh B\nrefresh A\nround\n"},
        // A file made here where the server had an empty file, which this side never got, while
        // another device renames or moves that file and writes a new one of the name: the
        // record left out follows the server's file, the new one comes down under a clash name,
        // and the file made here waits for the next refresh to go up as a file of its own.
        LeftOutCase{"MadeHereWhereTheServerRenamesAnEmptyFileGoesUpNextToItsNewOne",
                    "S write a.txt 448 t14.1\nS truncate a.txt\nrefresh B\nround\nS rename a.txt notes.md\n"
                    "S write a.txt 7334 t14.2\nB write a.txt 372 t14.3\nrefresh B\nrefresh B\nrefresh A\nround\n"},
        LeftOutCase{"MadeHereWhereTheServerMovesAnEmptyFileGoesUp",
                    "S write a.txt 448 t15.1\nS truncate a.txt\nS mkdir docs\nrefresh B\nround\nS move a.txt docs\n"
                    "B write a.txt 372 t15.2\nrefresh B\nrefresh B\nrefresh A\nround\n"},
        // Edited here while the server renames the file to a name too long here, or moves it
        // into a folder too long here: the edit waits in the refresh that meets the server's
        // change and goes up as a file of its own in the next, the server's left out.
        LeftOutCase{"EditedHereWhileTheServerRenamesItTooLongGoesUpInTheNextRefresh",
                    "B write b.txt 250 t18.1\nrefresh B\nround\nS write b.txt 90 t18.2\nB write b.txt 400 t18.3\n"
                    "S rename b.txt " + longName + "\nrefresh B\nrefresh B\nrefresh A\nround\n"},
        LeftOutCase{"EditedHereWhileTheServerMovesItIntoAFolderTooLongGoesUpInTheNextRefresh",
                    "B write b.txt 250 t19.1\nrefresh B\nround\nS mkdir " + longFolder + "\nS write b.txt 90 t19.2\n"
                    "B write b.txt 400 t19.3\nS move b.txt " + longFolder + "\nrefresh B\nrefresh B\nrefresh A\nround\n"},
        LeftOutCase{"EditedHereWhileTheServerOnlyMovesItIntoAFolderTooLongGoesUpInTheNextRefresh",
                    "B write b.txt 250 t20.1\nrefresh B\nround\nS mkdir " + longFolder + "\nB write b.txt 400 t20.2\n"
                    "S move b.txt " + longFolder + "\nrefresh B\nrefresh B\nrefresh A\nround\n"},
        LeftOutCase{"RenamedHereWhileTheServerMovesItIntoAFolderTooLongGoesUpInTheNextRefresh",
                    "B write b.txt 250 t21.1\nrefresh B\nround\nS mkdir " + longFolder + "\nB rename b.txt c.txt\n"
                    "S move b.txt " + longFolder + "\nrefresh B\nrefresh B\nrefresh A\nround\n"},
        LeftOutCase{"UnchangedHereWhileTheServerMovesItIntoAFolderTooLongFollows",
                    "B write b.txt 250 t22.1\nrefresh B\nround\nS mkdir " + longFolder + "\n"
                    "S move b.txt " + longFolder + "\nrefresh B\nrefresh A\nround\n"},
        // The server moves a folder out from under a link here while the folder above the link
        // is renamed here: what it holds comes down where the server put it, not where the link
        // stood once the link goes.
        LeftOutCase{"FolderTheServerMovesFromUnderALinkBelowAFolderRenamedHere",
                    "A mkdir a\nA mkdir a/b\nA mkdir a/b/c\nA mkdir a/b/c/d\nA write a/b/c/d/f.txt 100 t16.1\n"
                    "A write a/b/c/g.txt 120 t16.2\nrefresh A\nrefresh B\nround\n"
                    "B link a/b/c out:folder\nB rename a/b s2\nS move a/b/c /\nrefresh B\nrefresh A\nround\n"
                    "B unlink a/s2/c\nrefresh B\nrefresh A\nround\n"},
        // Seed 7914277: the server moves a folder out from under a link here, while the folder
        // above the link is renamed here and the one above that renamed by the server: the moved
        // folder comes down with what it holds where the server put it, in that refresh, instead
        // of being made there empty, as the folder renamed here was taken to stand where the
        // server's rename puts it rather than where it stands here, above the link.
        LeftOutCase{"FolderTheServerMovesFromUnderALinkBelowFoldersRenamedOnBothSides",
                    "S mkdir a\nS mkdir a/p\nS mkdir a/p/l\nS mkdir a/p/l/m\nS write a/p/l/m/b.txt 100 t30.1\n"
                    "refresh B\nround\nB link a/p/l rel:a\nrefresh B\nround\nS move a/p/l/m /\nB rename a/p P\n"
                    "S rename a A2\nrefresh B\nround\nB unlink A2/P/l\nrefresh B\nrefresh A\nround\n"},
        // Deleted here while the server moves it into a folder that a link here stands in for:
        // the deletion waits with the move, and once the link goes the server's file comes down.
        LeftOutCase{"DeletedHereWhileTheServerMovesItWhereALinkStandsWaitsWithTheMove",
                    "A write a.txt 300 t17.1\nrefresh A\nround\nS mkdir docs\nS move a.txt docs\nA remove a.txt\n"
                    "A link docs rel:\nrefresh A\nrefresh A\nround\nA unlink docs\nrefresh A\nrefresh B\nround\n"},
        // Written here over a file the server emptied, its upload cut off, while the server
        // renames or moves the empty file: the record the cut upload left names the file here,
        // which stays and goes up as a file of its own once the record follows the server's.
        LeftOutCase{"UploadCutOffWhileTheServerRenamesTheEmptiedFileKeepsTheFile",
                    "A write a.txt 300 t18.1\nrefresh A\nrefresh B\nround\nS truncate a.txt\nrefresh A\nround\n"
                    "A write a.txt 400 t18.2\nrefresh A drop-upload bytes=100\nround\nS rename a.txt c.txt\n"
                    "refresh A\nrefresh A\nrefresh B\nround\n"},
        LeftOutCase{"UploadCutOffWhileTheServerMovesTheEmptiedFileKeepsTheFile",
                    "A write a.txt 300 t19.1\nA mkdir docs\nrefresh A\nrefresh B\nround\nS truncate a.txt\n"
                    "refresh A\nround\nA write a.txt 400 t19.2\nrefresh A drop-upload bytes=100\nround\n"
                    "S move a.txt docs\nrefresh A\nrefresh A\nrefresh B\nround\n"},
        // A link made where the server has a file, which the server then renames: A takes the file
        // in under its new name, and an edit of it made here goes up like any other.
        LeftOutCase{"FileTheServerRenamesFromWhereALinkStandsTakesEditsHere",
                    "B write x.bin 2000 t20.1\nrefresh B\nA link x.bin dangling\nS rename x.bin b.txt\nrefresh A\n"
                    "A write-same-size b.txt 2000 t20.2\nrefresh A\nrefresh B\nround\n"},
        LeftOutCase{"FileTheServerRenamesFromWhereALinkStandsOntoANewFileHereLeavesItsContent",
                    "B write b.txt 2000 t21.1\nrefresh B\nB link b.txt dangling\nS rename b.txt c.txt\n"
                    "B write c.txt 3000 t21.2\nrefresh B\nround\n"},
        // Seed 7912086: synced folders that links here stand in for, which the server renames
        // under a hidden name or moves into a hidden folder: left out with what they hold, which
        // was never here under those names and so is not deleted there, and all of it comes down
        // once the links are gone and the server shows the names again.
        LeftOutCase{"FoldersTheServerHidesWhereLinksStandStayOnTheServer",
                    "S mkdir d\nS mkdir e\nS mkdir .h\nS write d/a.txt 300 t25.1\nS write e/b.txt 200 t25.2\n"
                    "refresh A\nround\nA link d out:folder\nA link e dangling\nrefresh A\nround\nS rename d .d\n"
                    "S move e .h\nrefresh A\nrefresh A\nround\nA unlink d\nA unlink e\nrefresh A\nround\n"
                    "S rename .d d\nS rename .h h\nrefresh A\nround\n"},
        // Seed 7912086 too: synced folders deleted here, one with the folder above it, while the
        // server moves them under hidden names and writes into one: the deletions wait, the
        // folders stay there with their records, left out, and come down when shown again.
        LeftOutCase{"FoldersDeletedHereWhileTheServerHidesThemComeBackOnceShown",
                    "S mkdir p\nS mkdir p/d\nS write p/d/a.txt 300 t29.1\nS mkdir e\nS write e/c.txt 200 t29.2\n"
                    "refresh A\nround\nA remove p\nA remove e\nS move p/d /\nS rename d .d\n"
                    "S write .d/b.txt 200 t29.3\nS rename e .e\nrefresh A\nround\nS rename .d d\nS rename .e e\n"
                    "refresh A\nround\n"},
        // A name hidden here and longer than the file system takes, given by the server to a
        // synced file or to a new one: each is told for its length, as with any name too long,
        // not as hidden, and comes down once the server shortens it.
        LeftOutCase{"ServerNameHiddenAndTooLongHereIsToldForItsLength",
                    "S write " + atTheLimit + " 100 t25.1\nrefresh A\nrefresh B\nround\nS rename " + atTheLimit
                        + " ." + atTheLimit + "\nS write ." + longName + " 60 t25.2\nrefresh A\nrefresh B\nround\n"},
        // A file of a name hidden here in a server folder whose name is too long here: once the
        // server shortens the folder, the file stays left out, told as hidden, instead of coming
        // down under its hidden name untold.
        LeftOutCase{"HiddenFileInAFolderTooLongHereStaysLeftOutOnceTheFolderIsShortened",
                    "S mkdir " + longFolder + "\nS write " + longFolder + "/.x 40 t26.1\nS write " + longFolder
                        + "/a.txt 50 t26.2\nrefresh A\nrefresh B\nround\nS rename " + longFolder
                        + " short\nrefresh A\nrefresh B\nround\n"},
        // Seed 7912050: the server renames a synced folder under a name hidden here, and a
        // folder above it is renamed here. What the hidden folder holds is looked for where that
        // rename took it and stays, instead of being taken as deleted here and sent to the
        // server's trash.
        LeftOutCase{"FolderTheServerHidesKeepsWhatItHoldsWhenAFolderAboveItIsRenamedHere",
                    "S mkdir p\nS mkdir p/q\nS mkdir p/q/r\nrefresh A\nround\nS rename p/q .q\nrefresh A\nround\n"
                    "A rename p P\nrefresh A\nround\n"},
        // A server file left out for a path deeper than the system opens, moved by the server
        // where it fits: it comes down there, instead of the refresh reporting success with
        // nothing placed, as the move of a file never made here could not start.
        LeftOutCase{"ServerFileLeftOutForItsPathComesDownOnceMovedWhereItFits",
                    deepFolders + "S write " + deepest + "/Report.doc 241 t27.1\nrefresh A\nrefresh B\nround\nS move "
                        + deepest + "/Report.doc /\nrefresh A\nrefresh B\nround\n"},
        // Seed 7918623: the same for a folder left out for its path, whose folder above the
        // server moves where it fits while it gives the folder that one leaves a name hidden here:
        // it comes down there with the file the server adds in it, instead of being judged again
        // where its record stood, below the folder leaving, and left out there while the file
        // went into a folder never made, which ended the refresh in an error.
        LeftOutCase{"FolderLeftOutForItsPathMovedWhereItFitsWhileTheFolderItLeavesIsHidden",
                    deepFolders31 + "refresh A\nrefresh B\nround\nS move " + topFolders(deepest31, 5) + " /\nS rename "
                        + fourth31 + " ." + fourth31.substr(fourth31.rfind('/') + 1) + "\nS write " + deepestMovedUp31
                        + "/a.txt 100 t31.1\nrefresh A\nrefresh B\nround\n"},
        // Seed 7916256: a synced file the server moves into a folder of a name hidden here, and
        // then moves or renames the folder it left, or that folder renamed here meanwhile: the
        // file's record follows the server, and its copy here goes, instead of the record staying
        // where the folder's move carried it, taken as rewritten by this refresh, which kept the
        // file here at a place the server never had it; shown again, it comes down.
        LeftOutCase{"FileTheServerHidesLeavesItsFolderTheServerThenRenames",
                    "S mkdir F\nS write F/x.txt 100 q1.1\nS write F/y.txt 90 q1.2\nrefresh A\nrefresh B\nround\n"
                    "S mkdir .H\nS move F/x.txt .H\nS rename F G\nrefresh A\nrefresh B\nround\nS rename .H H\n"
                    "refresh A\nrefresh B\nround\n"},
        LeftOutCase{"FileTheServerHidesLeavesItsFolderRenamedHere",
                    "S mkdir F\nS write F/x.txt 100 q2.1\nS write F/y.txt 90 q2.2\nrefresh A\nrefresh B\nround\n"
                    "S mkdir .H\nS move F/x.txt .H\nA rename F G\nrefresh A\nrefresh B\nround\nS rename .H H\n"
                    "refresh A\nrefresh B\nround\n"},
        // Server items under names hidden here (a leading dot, a system file's name, the folders'
        // metadata file's name below the root, a folder of such a name with a file in it, a
        // hidden name many kilobytes long): each left out and told, edited there meanwhile,
        // until the server shows the name again and it comes down.
        LeftOutCase{"ServerItemsUnderHiddenNamesAreLeftOutUntilShown",
                    "S mkdir docs\nS write docs/a.txt 300 h1.1\nrefresh A\nrefresh B\nround\n"
                    "S write .hidden 40 h1.2\nS write docs/.syncmetadata 50 h1.3\nS mkdir .work\n"
                    "S write .work/b.txt 60 h1.4\nS write docs/.DS_Store 30 h1.5\nS write "
                        + hiddenNameOfManyKilobytes
                        + " 70 h1.6\nrefresh A\nrefresh B\nround\n"
                          "S write .work/b.txt 65 h1.7\nS write .hidden 45 h1.8\nrefresh A\nround\n"
                          "S rename .work work\nS rename docs/.syncmetadata meta.txt\nrefresh A\nrefresh B\nround\n"},
        // Edited here and then made unreadable while the server renames it to a name hidden
        // here, or too long here: the server's change waits with the file, and the server's item
        // is told left out for its name meanwhile; once the file can be read, the edit goes up as
        // a file of its own in the next refresh.
        LeftOutCase{"EditedFileUnreadableWhileTheServerHidesItTellsTheServersName",
                    "B write a.txt 300 h5.1\nB write notes.md 200 h5.2\nrefresh B\nrefresh A\nround\n"
                    "B write a.txt 500 h5.3\nB write notes.md 250 h5.4\nB unreadable a.txt\nB unreadable notes.md\n"
                    "S rename a.txt .a.txt\nS rename notes.md .DS_Store\nrefresh B\nrefresh A\nround\n"
                    "B readable a.txt\nB readable notes.md\nrefresh B\nrefresh B\nrefresh A\nround\n"},
        LeftOutCase{"EditedFileUnreadableWhileTheServerRenamesItTooLongTellsTheServersName",
                    "B write b.txt 250 h6.1\nrefresh B\nround\nB write b.txt 400 h6.2\nB unreadable b.txt\n"
                    "S rename b.txt " + longName + "\nrefresh B\nround\nB readable b.txt\nrefresh B\nrefresh B\n"
                    "refresh A\nround\n"},
        // A folder of a hidden name below a folder whose name is too long here stays left out,
        // and told, once the server gives that folder a name that fits and what it holds is
        // fetched again: a name hidden here is no more shown for being fetched again.
        LeftOutCase{"HiddenFolderBelowAFolderTooLongStaysLeftOutOnceThatFits",
                    "S mkdir " + longFolder + "\nS write " + longFolder + "/b.txt 50 h7.1\nS mkdir .Sub\n"
                    "S write .Sub/a.txt 100 h7.2\nrefresh A\nround\nS move .Sub " + longFolder + "\nrefresh A\nround\n"
                    "S rename " + longFolder + " docs\nrefresh A\nrefresh A\nrefresh B\nround\n"},
        // Seed 7912127: a server folder whose name is too long here, with a file in it, renamed
        // by the server to a name hidden here and then to one too long again before it shows:
        // the file stays left out, instead of being fetched into a folder this side never makes,
        // which ended the refresh in an error; once shown, it comes down.
        LeftOutCase{"ServerFolderTooLongHereRenamedHiddenAndBackKeepsItsFileLeftOutUntilShown",
                    "S mkdir " + longFolder + "\nS write " + longFolder + "/b.txt 60 h4.1\nrefresh A\nround\n"
                        "S rename " + longFolder + " .docs\nrefresh A\nround\nS write .docs/b.txt 70 h4.2\n"
                        "S rename .docs " + longFolder + "\nrefresh A\nround\nS rename " + longFolder
                        + " docs\nrefresh A\nrefresh B\nround\n"},
        // Seeds 7912266, 7912270: a synced folder holding a link and a file that cannot be read,
        // renamed hidden by the server and then shown again: both go along with the folder
        // untouched; the link is told while it stands where the scan looks, so not while under
        // the hidden name, and again at once where the folder comes back.
        LeftOutCase{"LinkAndUnreadableFileGoWithTheirFolderTheServerRenamesHiddenAndBack",
                    "S mkdir docs\nS write docs/a.txt 100 h7.1\nS write docs/b.txt 120 h7.2\nrefresh B\nround\n"
                    "B link docs/link-h7 out:folder\nB unreadable docs/b.txt\nrefresh B\nround\n"
                    "S rename docs .docs\nrefresh B\nround\nS write .docs/a.txt 130 h7.3\nrefresh B\nround\n"
                    "S rename .docs work\nrefresh B\nrefresh A\nround\n"},
        // Seed 7970129: a folder holding a link, which the server moves into a folder it then
        // renames hidden, goes there with it; when the server shows the hidden folder's child
        // again, the folder with the link comes back with it rather than staying hidden while
        // the server's folder is made anew beside nothing of it.
        LeftOutCase{"LinkInAFolderMovedIntoAHiddenFolderComesBackWithItsShownChild",
                    "S mkdir res\nS mkdir res/mid\nS mkdir top\nS mkdir top/sub\nS write top/sub/a.txt 100 z4.1\n"
                    "refresh B\nround\nB link top/sub/link-z4 out:file\nrefresh B\nround\n"
                    "S move top/sub res/mid\nS rename res .res\nrefresh B\nround\n"
                    "S move .res/mid /\nS write mid/sub/a.txt 120 z4.2\nrefresh B\nrefresh A\nround\n"},
        // The same with only a file that cannot be read, unchanged since it synced: the folder,
        // renamed hidden, goes there with it rather than leaving this side and taking it along.
        LeftOutCase{"UnreadableFileGoesWithItsFolderTheServerRenamesHiddenAndBack",
                    "S mkdir docs\nS write docs/a.txt 100 h8.1\nS write docs/b.txt 120 h8.2\nrefresh B\nround\n"
                    "B unreadable docs/b.txt\nrefresh B\nround\nS rename docs .docs\nrefresh B\nround\n"
                    "S write .docs/a.txt 130 h8.3\nrefresh B\nround\nS rename .docs docs\nrefresh B\nrefresh A\nround\n"},
        // Seeds 7912153, 7912391: a file made here, appended to while it goes up, which the
        // server renames hidden before the next refresh: the appended content waits in the
        // refresh that meets the rename, as any change made here over a server change left out,
        // and goes up as a file of its own in the next.
        LeftOutCase{"NewFileAppendedWhileItUploadsThenRenamedHiddenGoesUpInTheNextRefresh",
                    "B write b.txt 300000 h5.1\nrefresh B append-during-upload path=b.txt bytes=70000 token=h5.2\n"
                    "S rename b.txt .b.txt\nrefresh B\nrefresh B\nrefresh A\nround\n"},
        // A synced folder, and a synced file, the server renames hidden while they are edited
        // here: the edits go up into them there and they leave this side, which is no deletion
        // of the server's; the server edits them under the hidden names, then shows them again
        // and they come down whole.
        LeftOutCase{"SyncedItemsTheServerRenamesHiddenOverEditsHereComeBackWhole",
                    "S mkdir docs\nS write docs/a.txt 300 h2.1\nS write docs/b.txt 200 h2.2\nS write c.txt 100 h2.3\n"
                    "refresh A\nrefresh B\nround\nA write docs/a.txt 310 h2.4\nB write c.txt 120 h2.5\n"
                    "S rename docs .docs\nS rename c.txt .c.txt\nrefresh A\nrefresh B\nround\n"
                    "S write .docs/a.txt 320 h2.8\nS write .docs/b.txt 220 h2.6\nS write .c.txt 130 h2.7\n"
                    "refresh A\nrefresh B\nround\n"
                    "S rename .docs docs\nS rename .c.txt c.txt\nrefresh A\nrefresh B\nround\n"},
        // Seed 7912047: a folder deleted here that holds a server file under a hidden name, which
        // this side never had: the folder stays on the server with that file and comes back.
        LeftOutCase{"FolderDeletedHereKeepsTheServersFileUnderAHiddenNameInIt",
                    "S mkdir work\nS write work/a.txt 100 h4.1\nrefresh A\nrefresh B\nround\n"
                    "S write work/.hidden 60 h4.2\nrefresh A\nround\nA remove work\nrefresh A\nrefresh B\nround\n"},
        // Seed 7912136: a folder deleted here while the server edits a file in it and renames it
        // hidden: the server's rename wins over the deletion, and the folder stays there whole,
        // left out here until the server shows it again.
        LeftOutCase{"FolderDeletedHereThatTheServerRenamesHiddenStaysThereWhole",
                    "S mkdir docs\nS write docs/a.txt 300 h5.1\nS write docs/b.txt 200 h5.2\nrefresh A\nrefresh B\n"
                    "round\nA remove docs\nS write docs/a.txt 320 h5.3\nS rename docs .docs\nrefresh B\nround\n"
                    "refresh A\nrefresh B\nround\nS rename .docs docs\nrefresh A\nrefresh B\nround\n"},
        // Seed 7914383: a folder deleted here, below a synced folder the server renames hidden,
        // while another device edits a file in it: the deletion waits with the server's edit,
        // which this side never had, instead of taking it to the trash; shown again, it comes back.
        LeftOutCase{"FolderDeletedHereBelowAFolderRenamedHiddenKeepsTheServersEditInIt",
                    "S mkdir docs\nS mkdir docs/sub\nS write docs/sub/a.txt 100 h9.1\nS write docs/b.txt 120 h9.2\n"
                    "refresh A\nrefresh B\nround\nB remove docs/sub\nA write docs/sub/a.txt 150 h9.3\nrefresh A\nround\n"
                    "S rename docs .docs\nrefresh B\nround\nS rename .docs docs\nrefresh A\nrefresh B\nround\n"},
        // Seed 7918376: a folder deleted here while the server edits a file in it that is left
        // out here (its name too long, or hidden) and adds one: the folder comes back with the
        // server's content, instead of its deletion waiting while the new file came down into
        // it, which failed the refresh, and every one after it.
        LeftOutCase{"FolderDeletedHereWhileTheServerEditsAFileTooLongInItAndAddsOneComesBack",
                    "S mkdir Sub\nS write Sub/" + longName + " 100 k1.1\nrefresh A\nA remove Sub\nS write Sub/"
                        + longName + " 120 k1.2\nS write Sub/b.txt 90 k1.3\nrefresh A\nround\n"},
        LeftOutCase{"FolderDeletedHereWhileTheServerEditsAHiddenFileInItAndAddsOneComesBack",
                    "S mkdir Sub\nS write Sub/.hidden 100 k2.1\nrefresh A\nA remove Sub\nS write Sub/.hidden 120 k2.2\n"
                    "S write Sub/b.txt 90 k2.3\nrefresh A\nround\n"},
        // Seed 7918768: a synced subfolder deleted here while the server renames its folder to a
        // name too long here, hidden and too long, or hidden: the folder leaves this side, and the
        // subfolder's deletion, sent from where it stands here, gives way to the server's file in
        // it of a name too long here, which this side never had, instead of trashing it.
        LeftOutCase{"SubfolderDeletedHereWhileTheServerRenamesItsFolderTooLongKeepsTheServersFile",
                    "S mkdir p\nS mkdir p/q\nS write p/q/b.txt 50 k3.1\nS write p/q/" + longName
                        + " 60 k3.2\nrefresh A\nround\nA remove p/q\nS rename p " + longFolder
                        + "\nrefresh A\nround\n"},
        LeftOutCase{"SubfolderDeletedHereWhileTheServerRenamesItsFolderHiddenAndTooLongKeepsTheServersFile",
                    "S mkdir p\nS mkdir p/q\nS write p/q/b.txt 50 k4.1\nS write p/q/" + longName
                        + " 60 k4.2\nrefresh A\nround\nA remove p/q\nS rename p ." + longFolder
                        + "\nrefresh A\nround\n"},
        LeftOutCase{"SubfolderDeletedHereWhileTheServerRenamesItsFolderHiddenKeepsTheServersFile",
                    "S mkdir p\nS mkdir p/q\nS write p/q/b.txt 50 k5.1\nS write p/q/" + longName
                        + " 60 k5.2\nrefresh A\nround\nA remove p/q\nS rename p .p\nrefresh A\nround\n"},
        // Seed 7914383: a file that cannot be read, in a folder renamed here, went with the
        // folder, and the server keeps its copy, instead of its record reading as deleted here
        // and the server's copy going to the trash; the server then renames the folder hidden
        // and the file here leaves with it, the server's copy still there.
        LeftOutCase{"UnreadableFileInAFolderRenamedHereKeepsTheServersCopy",
                    "S mkdir docs\nS mkdir docs/sub\nS write docs/sub/a.txt 100 u1.1\nS write docs/b.txt 120 u1.2\n"
                    "refresh B\nround\nB unreadable docs/sub/a.txt\nB rename docs work\nrefresh B\nround\n"
                    "S rename work .work\nrefresh B\nround\n"},
        // Seed 7914439: a synced file renamed and edited here while the server empties it goes up
        // as a new file, its record waiting at the old name. Made unreadable and renamed back
        // there while the server hides the first file, it is that record's file again, as the
        // engine pairs a file by path ahead of a move: the server's change waits with it, and its
        // edit, once it can be read, waits a refresh and goes up as a file of its own.
        LeftOutCase{"FileRenamedBackOntoItsWaitingRecordHoldsThatRecordsChanges",
                    "S write a.txt 556 w1.1\nrefresh B\nS truncate a.txt\nB rename a.txt b.txt\n"
                    "B write-same-size b.txt 556 w1.2\nrefresh B\nB unreadable b.txt\nS rename a.txt .a.txt\n"
                    "B rename b.txt a.txt\nrefresh B\nB readable a.txt\nrefresh B\nrefresh B\nrefresh A\nround\n"},
        // Folders deleted here above a folder the server moves out of them and then renames
        // hidden, or a file in it too long here: their deletion waits, and they come back where
        // shown and fitting, instead of staying missing here while every refresh reported success.
        LeftOutCase{"FoldersDeletedHereAboveAFolderTheServerRenamesHiddenComeBack",
                    "S mkdir docs\nS mkdir docs/sub\nS mkdir docs/sub/mid\nS mkdir docs/sub/mid/leaf\n"
                    "S write docs/sub/mid/leaf/a.txt 100 k3.1\nS write docs/sub/b.txt 110 k3.2\nS write docs/c.txt 120 k3.3\n"
                    "refresh A\nround\nA remove docs/sub\nS move docs/sub/mid /\nS rename mid/leaf .leaf\nrefresh A\n"
                    "round\n"},
        LeftOutCase{"FoldersDeletedHereAboveAFileTheServerRenamesTooLongComeBack",
                    "S mkdir docs\nS mkdir docs/sub\nS mkdir docs/sub/mid\nS mkdir docs/sub/mid/leaf\n"
                    "S write docs/sub/mid/leaf/a.txt 100 k4.1\nS write docs/sub/b.txt 110 k4.2\nS write docs/c.txt 120 k4.3\n"
                    "refresh A\nround\nA remove docs/sub\nS move docs/sub/mid /\nS rename mid/leaf/a.txt "
                        + longName + "\nrefresh A\nround\n"},
        // Seed 7930239: the server edits a synced file and renames its folder hidden while the
        // file is edited here: the edit here waits, its folder with it, and the server's hidden
        // folder is told. The server then gives the folder a name shown here (at the end, or
        // before the edit here went up): the server's version comes down beside the edit, instead
        // of its record staying under the hidden name, fetched by no refresh.
        LeftOutCase{"FileEditedHereAndOnTheServerThatHidesItsFolderComesDownOnceTheFolderShows",
                    "S mkdir docs\nS write docs/a.txt 489 z1.1\nrefresh A\nS write docs/a.txt 167 z1.2\n"
                    "S rename docs .docs\nA write-same-size docs/a.txt 489 z1.3\nrefresh A\n"},
        LeftOutCase{"FileEditedHereAndOnTheServerThatHidesItsFolderAndShowsItElsewhereComesDown",
                    "S mkdir docs\nS write docs/a.txt 489 z2.1\nrefresh A\nS write docs/a.txt 167 z2.2\n"
                    "S rename docs .docs\nA write-same-size docs/a.txt 489 z2.3\nrefresh A\nS rename .docs work\n"
                    "refresh A\nrefresh A\nround\n"},
        // The same with the folder above it renamed by the server as it shows the folder again.
        LeftOutCase{"FileEditedHereAndOnTheServerThatHidesItsFolderAndRenamesTheOneAboveComesDown",
                    "S mkdir top\nS mkdir top/docs\nS write top/docs/a.txt 489 z3.1\nrefresh A\n"
                    "S write top/docs/a.txt 167 z3.2\nS rename top/docs .docs\nA write-same-size top/docs/a.txt 489 z3.3\n"
                    "refresh A\nS rename top work\nS rename work/.docs docs\nrefresh A\nrefresh A\nround\n"},
        // The same with the folder staying hidden: once the waiting folder leaves, the edit here
        // goes up under a conflict name beside the server's file, instead of as a second file of
        // that name in the hidden folder, whose record took the server file's place here.
        LeftOutCase{"FileEditedHereAndOnTheServerThatHidesItsFolderGoesUpAsideTheServersFile",
                    "S mkdir docs\nS write docs/a.txt 489 r97.1\nrefresh A\nS write docs/a.txt 167 r97.2\n"
                    "S rename docs .docs\nround\nA write-same-size docs/a.txt 489 r97.3\nrefresh A\nrefresh A\nround\n"},
        // Seed 7950229: the server deletes a folder of long-named folders whose removal here fails
        // to be recorded, and the other device makes it anew with a file. The file's arrival keeps
        // no folder deleted here: it is the new folder's, which comes down under its own name,
        // instead of the old folder being fetched back with the file in it while the new one came
        // down beside it under a clash name, empty here, sent so to the server.
        LeftOutCase{"FolderDeletedOnTheServerAndMadeAnewIsTheNewOnesAfterItsRemovalHereFailed",
                    folders32 + "refresh A store-write index=53\nrefresh B\nA write Caf\xC3\xA9.txt 282 t32.1\nS remove "
                        + deepest32 + "\nA write " + deepest32 + "/b.txt 15305 t32.2\nrefresh B store-write index=57\n"},
        // Seed 7950416: the server renames a folder high in a deep chain to a short name and
        // removes one lower down, below which a link stands here. The folder, kept for the link,
        // was looked for at its new path before the rename was made here; it stayed here only,
        // the server without it, and the refresh reported success. It goes back to the server
        // from where it stands, the server's file in it to the trash here; the link is told.
        LeftOutCase{"FolderTheServerRemovesBelowOneItRenamesShortGoesBackThereForTheLinkItHoldsHere",
                    folders100 + "S write " + deepest100 + "/a.txt 100 r100.1\nrefresh B\nround\nB link " + deepest100
                        + "/link-r100 out:file\nS rename " + fourth100 + " docs\nS remove " + eighthRenamed100
                        + "\nrefresh B\nrefresh A\nround\n"},
        // Seed 7950305: a file edited here and on the server, which renames a folder above it
        // hidden and moves one above that elsewhere. The refresh that meets it moves the folders
        // here and the edit waits there, in the folder that stays at its shown name, then goes up
        // in the next refresh; the simulation looked for the waiting file where it stood before.
        LeftOutCase{"FileEditedHereBelowAFolderTheServerHidesWaitsWhereAMoveAboveTakesIt",
                    "S mkdir work\nS mkdir work/docs\nS mkdir work/docs/sub\nS mkdir work/docs/sub/d\n"
                    "S write work/docs/sub/d/n.txt 476 t33.1\nrefresh B\nround\nS move work/docs/sub work\n"
                    "B write work/docs/sub/d/n.txt 277 t33.2\nS write work/sub/d/n.txt 366 t33.3\n"
                    "S rename work/sub/d .d\nrefresh B\nround\n"},
        // Seed 7970511: a folder deleted here in a chain whose deepest folder is left out for its
        // path, while the server renames a folder above it and gives one between them a name
        // hidden here. What was left out keeps the folder on the server, as without the rename,
        // instead of being looked for below the folder's old path and sent to the trash with it.
        LeftOutCase{"FolderDeletedHereAboveOneLeftOutForItsPathStaysWhileTheServerRenamesAndHidesAbove",
                    deepFolders102 + "S write " + deepest102 + "/b.txt 4786 r102.1\nrefresh A\nround\nS rename "
                        + topFolders(deepest102, 2) + " Sub\nS rename " + seventhRenamed102 + " .work\nA remove "
                        + topFolders(deepest102, 9) + "\nrefresh A\nround\n"},
        // The same while this device, not the server, renames the folder above: the deletion
        // below the hidden folder was looked for below the folder's old name, the folders it kept
        // on the server came back here at that name, a second chain beside the renamed one, and
        // the refresh reported success.
        LeftOutCase{"FolderDeletedHereAboveOneLeftOutForItsPathStaysWhileRenamedHereAboveAndHiddenThere",
                    deepFolders109 + "S write " + deepest109 + "/b.txt 4786 r109.1\nrefresh A\nround\nS rename "
                        + topFolders(deepest109, 7) + " .work\nA rename " + topFolders(deepest109, 2) + " Sub\nA remove "
                        + renamedAt(topFolders(deepest109, 9), 2, "Sub") + "\nrefresh A\nround\n"},
        // Renamed here below the hidden folder instead: the deletion below it was looked for
        // below the renamed folder's old name, not found above the item left out, and went to the
        // server's trash with it.
        LeftOutCase{"FolderDeletedHereAboveOneLeftOutForItsPathStaysWhileRenamedHereBelowOneHiddenThere",
                    deepFolders110 + "S write " + deepest110 + "/b.txt 4786 r110.1\nrefresh A\nround\nS rename "
                        + topFolders(deepest110, 7) + " .work\nA rename " + topFolders(deepest110, 8) + " Sub\nA remove "
                        + renamedAt(topFolders(deepest110, 9), 8, "Sub") + "\nrefresh A\nround\n"},
        // A folder the server hides and removes a folder in, while this device renames one above: the
        // removal was made below the old name, where nothing stood, and the hidden folder stayed
        // here while the refresh reported success.
        LeftOutCase{"FolderTheServerHidesAndRemovesOneInLeavesWhileRenamedHereAbove",
                    folders111 + "S write " + deepest111 + "/b.txt 4786 r111.1\nrefresh A\nround\nS rename "
                        + topFolders(deepest111, 5) + " .work\nS remove " + topFolders(deepest111, 4) + "/.work/"
                        + deepest111.substr(topFolders(deepest111, 5).size() + 1) + "\nA rename "
                        + topFolders(deepest111, 2) + " Sub\nrefresh A\nround\n"},
        // Seed 7971639: a folder moved here to the top while the server gives it a name hidden
        // here where it stood (seconds after it was made, so the server's change of it outlasts
        // the settling of the two moves). The folder fetched again where the server has it was
        // made here under the hidden name, and the folder below it told as left out in its place;
        // it stays out, told by its own name, and the one moved here goes up as a new folder.
        LeftOutCase{"FolderMovedHereWhileTheServerHidesItWhereItStoodIsNotFetchedUnderTheHiddenName",
                    "S mkdir docs\nS mkdir docs/sub\nS mkdir docs/sub/deep\nS write docs/sub/deep/a.txt 100 t34.1\n"
                    "refresh A\nrefresh B\nround\nrefresh B stall path=/sapi/profile/changes action=get millis=2500\n"
                    "A move docs/sub /\nS rename docs/sub .sub\nrefresh A\nrefresh B\nround\n"},
        // Seed 7971152: a folder renamed here between one another device renamed above it and one
        // the server moves out from below it to the top, where a file new on the server lies deep
        // down. The server's move went after the rename here, recorded below a place not made yet:
        // the folder moving out was not found, made anew empty, and the new file could not come
        // down into it, an error of the refresh. It moves out with what it holds and the file comes.
        LeftOutCase{"FolderTheServerMovesOutOfOneRenamedHereBelowOneRenamedElsewhereTakesItsNewFile",
                    folders105 + "refresh A\nrefresh B\nS write " + deepest105 + "/b.txt 491 r105.1\nA rename "
                        + topFolders(deepest105, 2) + " photos\nrefresh A\nB rename " + topFolders(deepest105, 4)
                        + " Sub\nS move " + fifthBelowPhotos105 + " /\nrefresh B\nrefresh A\nround\n"},
        // Seed 7970931: the server moves a folder of a deep chain into another, renames one high
        // above it to another long name and removes it, in one refresh, while a link stands below
        // it here. The folder, kept for the link, stayed here only, the server without it, and the
        // refresh reported success. It goes back to the server from where it stands here.
        LeftOutCase{"FolderTheServerMovesThenRemovesBelowOneItRenamesLongGoesBackThereForTheLinkItHoldsHere",
                    deepFolders106 + "S move " + topFolders(deepest106, 10) + " " + topFolders(deepest106, 6)
                        + "\nrefresh A\nS move " + thirteenthMoved106 + " " + topFolders(deepest106, 8) + "\nS rename "
                        + topFolders(deepest106, 2) + " " + secondRenamed106 + "\nA link " + tenthMoved106
                        + "/link-r106 out:file\nS remove " + thirteenthRemoved106 + "\nrefresh A\nrefresh B\nround\n"},
        // Seed 7981321: the server renames a file of a name hidden here to a shown one and writes
        // a new file under the hidden name. The new one was recorded while the renamed one, still
        // coming down, held the path: it got no record and was never told, and the refresh
        // reported success. It is recorded once the renamed one is placed, and told.
        LeftOutCase{"NewFileUnderAHiddenNameAnotherLeftForAShownOneIsToldAsThatOneComesDown",
                    "S write .notes.md 100 r115.1\nrefresh A\nround\nS rename .notes.md Report.doc\n"
                    "S write .notes.md 120 r115.2\nrefresh A\nround\n"},
        // Seed 7981183: the server removes a folder of a deep chain holding a file renamed by
        // another device, renames a folder above it, and this device renames one between them.
        // The folder, kept for what the server does not have, goes back there below its parent;
        // that was looked for at the new path, where no record stood before the rename here was
        // sent, and the refresh ended in an error.
        LeftOutCase{"FolderTheServerRemovesBelowOneRenamedHereGoesBackThereForWhatItHolds",
                    deepFolders123 + "S write " + topFolders(deepest123, 16) + "/b.bin 4786 r123.1\nS write "
                        + deepest123 + "/c.txt 100 r124.1\nrefresh A\nround\nrefresh B\nround\nB rename "
                        + topFolders(deepest123, 16) + "/b.bin x.bin\nrefresh B\nA rename " + topFolders(deepest123, 4)
                        + " R\xC3\xA9sum\xC3\xA9\nS remove " + topFolders(deepest123, 9) + "\nS rename "
                        + topFolders(deepest123, 2) + " work\nrefresh A\nround\n"},
        // Seed 7980718: the server's file came down under a clash name beside a file here that
        // could not be read, and a link took that name before a refresh sent it. Fetched again
        // once the link went, it stayed under the clash name here, the server's name unchanged,
        // and every refresh reported success. It comes back under the server's name, freed here.
        LeftOutCase{"ServerFileUnderAClashNameALinkTookComesBackUnderItsNameOnceTheLinkGoes",
                    "A write a.txt 286 r120.1\nrefresh A\nrefresh A stall path=/sapi/media action=get millis=1500\n"
                    "B write a.txt 153 r120.2\nrefresh B unreadable path=a.txt\nB link a-*.txt out:file\n"
                    "B rename a.txt b.txt\nrefresh B\nround\n"},
        // Seed 7980211: a synced file removed here and another renamed into its place, while the
        // server hides the first. The engine pairs the file with the record at its path, so its
        // change waits with the hidden item for a refresh and the other's record is taken as
        // deleted; the simulation paired it with the record of the path it came from.
        LeftOutCase{"FileRenamedHereIntoThePlaceOfOneTheServerHidesWaitsWithThatOne",
                    "B write a.txt 300 t35.1\nB write b.txt 200 t35.2\nrefresh B\nrefresh A\nround\n"
                    "S rename a.txt .a.txt\nA remove a.txt\nA rename b.txt a.txt\nrefresh A\nround\n"},
        // Seed 7981887: a synced file renamed here and a new one written at its path, while the
        // server hides it. The new file is paired with the record and waits with the hidden item;
        // the renamed one goes up as a file of its own, not waiting as the simulation took it.
        LeftOutCase{"FileWrittenHereWhereOneRenamedAwayStoodWaitsWithTheOneTheServerHides",
                    "B write b.txt 365 t36.1\nrefresh B\nrefresh A\nround\nS rename b.txt .b.txt\n"
                    "B rename b.txt c.txt\nB write b.txt 242 t36.2\nrefresh B\nround\n"},
        // Seed 8001653: the server gives a synced folder a name hidden here while a file in it is
        // changed here, then this device removes a folder above it. The records below the hidden
        // one were taken as deleted here and their deletions sent, though nothing here read them:
        // the server's files under the hidden name went to the trash. They stay on the server.
        LeftOutCase{"FolderRemovedHereAboveOneTheServerHidesLeavesWhatThatOneHoldsThere",
                    "S mkdir d\nS mkdir d/e\nS mkdir d/e/f\nS write d/e/f/a.txt 100 r126.1\n"
                    "S write d/e/f/c.txt 120 r126.2\nrefresh A\nround\nS rename d/e .e\n"
                    "A truncate d/e/f/c.txt\nrefresh A\nround\nA remove d\nrefresh A\nround\n"}),
    [](const ::testing::TestParamInfo<LeftOutCase> &info) { return info.param.name; });

// ---- replay from the environment ----
// SIM_SEED=n or SIM_STEPS=file; SIM_LOG=full prints every refresh's log, SIM_SHRINK=1 shrinks a
// failing run, SIM_REAL_TIMES=1 keeps the clock's times on writes, SIM_LEFT_OUT=0 plans a seed
// with nothing left out (as the fixed seeds above). SYNC_TEST_ENGINE=path replays with another
// build's engine.

TEST(SimulationReplay, SeedOrStepsFromTheEnvironment)
{
    const QByteArray seedText = qgetenv("SIM_SEED");
    const QByteArray stepsFile = qgetenv("SIM_STEPS");
    if (seedText.isEmpty() && stepsFile.isEmpty())
        GTEST_SKIP() << "set SIM_SEED or SIM_STEPS to replay a run";
    Outcome outcome;
    Options options;
    options.realTimes = qEnvironmentVariableIntValue("SIM_REAL_TIMES") == 1;
    if (!stepsFile.isEmpty()) {
        QFile in(QString::fromLocal8Bit(stepsFile));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << stepsFile.constData();
        Steps steps;
        std::string error;
        ASSERT_TRUE(parse(in.readAll().toStdString(), &steps, &error)) << error;
        outcome = replay(steps, 0, options);
    } else {
        options.rounds = qEnvironmentVariableIntValue("SIM_ROUNDS") > 0 ? qEnvironmentVariableIntValue("SIM_ROUNDS") : 8;
        options.leftOut = qgetenv("SIM_LEFT_OUT") != "0";
        outcome = runSeed(seedText.toULongLong(), options);
    }
    if (!outcome.ok() && qEnvironmentVariableIntValue("SIM_SHRINK") == 1) {
        const std::string failureClass = outcome.failures.begin()->first;
        const Steps smallest = shrink(outcome.steps, failureClass, 200, options);
        std::cout << "shrunk to " << smallest.size() << " steps that still fail with " << failureClass << ":\n"
                  << toText(smallest) << replay(smallest, 0, options).report;
    }
    if (outcome.ok() && !outcome.report.empty())
        std::cout << outcome.report;
    expectPasses(outcome);
}

// ---- the database-fault loop ----

namespace {

// Store writes first to last of a refresh fail in turn, as on a full disk, each in a refresh of
// its own: the refresh that hit the fault ends with an error, and the next refresh, without the
// fault, converges with nothing lost. Every refresh does the same work, so the writes are alike
// from one to the next. SIM_STORE_STRIDE=n tries every n-th write only.
void failEveryStoreWriteInTurn(int first, int last)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    ASSERT_TRUE(a);
    a->write("kept/first.txt", "first");
    ASSERT_TRUE(isSuccess(scenario.refresh(*a)));

    QTemporaryDir reports;
    std::vector<std::string> contents;
    std::set<std::string> paths = {"/kept", "/kept/first.txt"};
    int misses = 0;
    int index = first;
    const int stride = std::max(1, qEnvironmentVariableIntValue("SIM_STORE_STRIDE"));
    for (; misses < 2 && index <= last; index += stride) {
        SCOPED_TRACE("store write " + std::to_string(index));
        // The same work every time: a new file, a new folder and an edit here, a new file and a
        // new folder on the server.
        const std::string n = std::to_string(index);
        a->write("kept/new-" + n + ".txt", "new here " + n);
        a->mkdir("kept/made-here-" + n);
        a->write("kept/first.txt", "first, edited " + n);
        scenario.serverWrite("from-server-" + n + ".txt", "from the server " + n);
        scenario.serverMkdir("made-there-" + n);
        contents.insert(contents.end(), {"new here " + n, "from the server " + n});
        paths.insert({"/kept/new-" + n + ".txt", "/kept/made-here-" + n, "/from-server-" + n + ".txt",
                      "/made-there-" + n});

        // The change feed counts in whole seconds: once the second has turned, the faulty
        // refresh's feed time lies past the server's changes, as it does for a device whose
        // refreshes are not back to back.
        const qint64 written = QDateTime::currentSecsSinceEpoch();
        while (QDateTime::currentSecsSinceEpoch() == written)
            QThread::msleep(10);

        const std::string report = reports.path().toStdString() + "/" + n;
        const std::size_t logStart = a->log().size();
        const int status = scenario.refresh(*a, storeWriteFault(*a, index, report));
        if (faultReported(report)) {
            misses = 0;
            QFile given(QString::fromStdString(report));
            given.open(QIODevice::ReadOnly);
            const std::string fault = given.readAll().toStdString(); 
            // A failed checkpoint or log index write loses nothing, so that refresh may succeed;
            // the checks below still ask for nothing lost.
            if (!faultLosesNothing(report))
                EXPECT_FALSE(isSuccess(status)) << "status " << status << " after " << fault << "\n"
                                                << a->log().substr(logStart);
        } else {
            ++misses;
        }
        const int next = scenario.refresh(*a);
        EXPECT_TRUE(isSuccess(next)) << "status " << next;
        ASSERT_TRUE(scenario.converged()) << a->log().substr(logStart);
        const SyncScenario::Tree tree = scenario.serverTree();
        std::set<std::string> present;
        for (const auto &[path, entry] : tree)
            present.insert(entry.md5);
        for (const std::string &content : contents)
            EXPECT_TRUE(present.count(SyncScenario::md5(content))) << "lost: " << content;
        EXPECT_TRUE(present.count(SyncScenario::md5("first, edited " + n))) << "lost: the last edit";
        // Nothing twice: an item whose record the fault lost is bound to its server item again,
        // not sent as a new one that then stands beside it under a conflict name.
        EXPECT_EQ(scenario.serverPaths(), std::vector<std::string>(paths.begin(), paths.end()));
        if (::testing::Test::HasFailure())
            break;
    }
    if (first == 1)
        EXPECT_GT(index, 10) << "the refresh made fewer store writes than expected";
}

// The first sync of a device fails at each of its store writes in turn; the first sync made
// again meets a file deleted on the server meanwhile, which the failed one may have recorded.
void failEveryStoreWriteOfAFirstSync(int first, int last, int stride)
{
    QTemporaryDir reports;
    int misses = 0;
    int index = first;
    for (; misses < 2 && index <= last; index += stride) {
        SCOPED_TRACE("store write " + std::to_string(index));
        SyncScenario scenario;
        scenario.serverWrite("gone.txt", "deleted on the server");
        scenario.serverWrite("kept.txt", "kept on the server");
        SyncScenario::Device *device = scenario.addDevice("A");
        ASSERT_TRUE(device);
        device->write("here.txt", "made here");

        const std::string report = reports.path().toStdString() + "/" + std::to_string(index);
        const int status = scenario.refresh(*device, storeWriteFault(*device, index, report));
        if (!faultReported(report)) {
            ++misses;
            continue;
        }
        misses = 0;
        if (!faultLosesNothing(report))
            EXPECT_FALSE(isSuccess(status)) << "status " << status;
        scenario.serverTrash("gone.txt");
        EXPECT_TRUE(isSuccess(scenario.refresh(*device)));
        // A download the failed sync could not record is a file of this device's own to the
        // next one, so it may go up again; it must not stay here alone.
        const SyncScenario::Tree here = device->tree();
        EXPECT_EQ(SyncScenario::describe(here), SyncScenario::describe(scenario.serverTree()));
        EXPECT_TRUE(here.count("/kept.txt"));
        EXPECT_TRUE(here.count("/here.txt"));
        if (::testing::Test::HasFailure()) {
            std::cerr << device->log();
            break;
        }
    }
    if (first == 1)
        EXPECT_GT(index, 10) << "the first sync made fewer store writes than expected";
}

} // namespace

class SimulationFirstSyncStoreFaults : public ::testing::TestWithParam<std::pair<int, int>>
{
};

TEST_P(SimulationFirstSyncStoreFaults, TheFirstSyncMadeAgainTakesTheServerDeletionsOfWhatTheFailedOneRecorded)
{
    // Past the tables and the first records, the writes repeat in kind: every seventh is tried.
    const int first = GetParam().first;
    failEveryStoreWriteOfAFirstSync(first, GetParam().second, first == 1 ? 1 : 7);
}

// In parts, so that CTest spreads them over the cores.
class SimulationStoreFaults : public ::testing::TestWithParam<std::pair<int, int>>
{
};

TEST_P(SimulationStoreFaults, EveryFailedStoreWriteEndsItsRefreshWithAnErrorAndTheNextConverges)
{
    failEveryStoreWriteInTurn(GetParam().first, GetParam().second);
}

std::string storeFaultPartName(const ::testing::TestParamInfo<std::pair<int, int>> &info)
{
    return "From" + std::to_string(info.param.first);
}

INSTANTIATE_TEST_SUITE_P(Writes, SimulationFirstSyncStoreFaults,
                         ::testing::Values(std::make_pair(1, 60), std::make_pair(61, 2000)), storeFaultPartName);
INSTANTIATE_TEST_SUITE_P(Writes, SimulationStoreFaults,
                         ::testing::Values(std::make_pair(1, 30), std::make_pair(31, 60), std::make_pair(61, 100),
                                           std::make_pair(101, 2000)),
                         storeFaultPartName);
