#pragma once

#include "support/SyncScenario.h"

#include <QProcessEnvironment>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// A randomized run of two devices and the server of one account: rounds of user operations on
// every side, refreshes through the real engine process (some with a fault), then a settle and
// the checks that matter to a user: every tree equal, nothing kept lost, no crash, no success
// reported over sides that differ, no conflict copies without a conflicting edit.
//
// Every step is concrete (paths, names, content sizes, fault parameters), so a run is logged as
// text, replayed from that text and shrunk by leaving steps out. A step that no longer applies
// (its source is gone, its target taken) is skipped.
namespace simulation {

enum class Side { A, B, Server };

struct Operation
{
    enum Kind {
        Write,         // create, or replace with content of another size
        WriteSameSize, // replace keeping the size
        Truncate,      // to 0 bytes
        Mkdir,
        Rename, // in place; target is the new name
        Move,   // target is the new parent folder, "" for the root
        Remove, // a file or a folder with everything in it
        // Items that cannot be synchronised here while they stand:
        Link,       // a symbolic link at path (replacing what stands there); target says where to
        Unlink,     // the link at path goes
        Unreadable, // the file at path loses every permission (chmod 000)
        Readable,   // ... and gets them back
    };
    Kind kind = Write;
    // On a device, a '*' in its last name stands for any text: the one item there it matches,
    // such as a clash name, which holds the time of the run.
    std::string path;
    // Rename: the new name; Move: the new parent; Link: "in:<path below the root>" (the link
    // holds the absolute path), "rel:<path below the root>" (a relative one), "out:file",
    // "out:folder" (outside every root) or "dangling".
    std::string target;
    // The content is made from these: unique per token, of the given size.
    std::string token;
    std::size_t size = 0;
};

struct Fault
{
    enum Kind {
        None,
        HttpError,     // an HTTP error status on one request
        ErrorEnvelope, // HTTP 200 with an error envelope on one request
        DropUpload,    // the connection closes after `bytes` of an upload body
        DropDownload,  // the connection closes after `bytes` of a download body
        Stall,         // one answer is held back for `millis`
        Kill,          // kill -9 of the engine after `millis`
        StoreWrite,    // the `index`-th write to the caches' databases fails as on a full disk
        Unreadable,    // `path` (below the root) cannot be opened
        // Not a fault but a user: the first upload data request is held at the server while
        // `bytes` of the content of `token` are appended to `path`, then let go.
        AppendDuringUpload,
        KindCount
    };
    Kind kind = None;
    std::string path; // request path (prefix with "*") or, for Unreadable, the file
    std::string action;
    int status = 0;
    std::string code;
    std::int64_t bytes = 0;
    int millis = 0;
    int index = 0;
    std::string token;
    // A stall past the watchdog: the refresh runs in this process with requests allowed to stay
    // silent this long only (the engine's own limit is minutes).
    int watchdogMillis = 0;
};

struct Step
{
    enum Type { Apply, Refresh, RoundEnd };
    Type type = Apply;
    Side side = Side::A; // the side an operation applies to, the device refreshed
    Operation op;
    Fault fault;
    std::string note; // shown after "#" in the text, such as why an operation was skipped
};

using Steps = std::vector<Step>;

const char *kindName(Fault::Kind kind);
std::string toText(const Step &step);
std::string toText(const Steps &steps);
// The steps of a text made by toText; a line it cannot read fails the parse.
bool parse(const std::string &text, Steps *steps, std::string *error = nullptr);

struct Options
{
    int rounds = 8;
    bool faults = true;
    // Faults of these kinds only (all when empty).
    std::set<Fault::Kind> faultKinds;
    // Writes keep the time the clock gives them, as a user's do, instead of moving it on by a
    // second; a rewrite of the same size waits for the next second first, as no user rewrites a
    // file of the same size within the second the last sync scanned it.
    bool realTimes = false;
    // The random mix also holds what cannot be synchronised here for a while: server names and
    // paths too long for this file system (renamed short later), names at the limit edited on
    // two sides, links of every kind, files that cannot be read, files appended to while they
    // upload, server items under names hidden here (and names many kilobytes long). Off, a seed
    // plans the steps it planned before these existed.
    bool leftOut = true;
};

// What one run found. Classes: "crash", "hang", "convergence", "lost", "success-while-different",
// "settle-error", "error-without-fault", "conflict-copies", "store-fault-success", "foreign-content"
// (a file holds what no user wrote).
// Of items that cannot be synchronised here, by their cause ("link", "unreadable", "long-name"
// for a server name or path too long here, "long-conflict-name" for a name at the limit,
// "appended", "hidden-name" for a server item under a name hidden here or in a folder of one;
// the class carries it when one cause alone explains the failure):
//   "left-out-error[-cause]"          a refresh without a fault ended in an error while a cause
//                                     stood; "left-out-error-after[-cause]" after it went
//   "left-out-untold-<cause>"         an item left out was not told after a refresh that ended
//                                     well; "left-out-wrong-reason-<cause>" told with another
//                                     reason; "left-out-told-stale" told when it no longer stands
//   "link-touched"                    a refresh deleted, renamed, moved or replaced a link
//   "link-server-change"              the refresh of a device with a link changed the server at
//                                     or below the link's path
//   "outside-written"                 a refresh changed something outside the root
//   "conflict-name-too-long"          a refresh gave the server a name longer than a name can be
//   "append-conflict-copy"            a file appended to while it uploaded was named aside
//   "left-out-lost[-cause]"           a content that met a cause is gone
//   "left-out-convergence[-cause]", "left-out-success-while-different[-cause]": the sides differ
//                                     only where causes stood (the settle removes them first:
//                                     links go, permissions come back, the server's names too
//                                     long are shortened, half of its hidden names are shown).
struct Outcome
{
    std::uint64_t seed = 0;
    Steps steps; // as executed, settle not included
    std::map<std::string, std::string> failures; // class -> first description
    int refreshes = 0;
    std::map<Fault::Kind, int> faultsArmed;
    std::map<Fault::Kind, int> faultsHit;
    std::string report; // seed, steps, failures and the engine log around them
    bool ok() const { return failures.empty(); }
};

// A run whose steps the planner chooses from the seed as it goes (the operations look at the
// trees as they are).
Outcome runSeed(std::uint64_t seed, const Options &options = {});
// A run of given steps.
Outcome replay(const Steps &steps, std::uint64_t seed = 0, const Options &options = {});
// The smallest list found by leaving steps out that still fails with `failureClass`; `budget`
// bounds the number of runs.
Steps shrink(const Steps &steps, const std::string &failureClass, int budget = 200, const Options &options = {});

// The environment that makes the engine's `index`-th store write fail (the preloaded fault
// library), and whether that write happened: for tests that drive the engine themselves.
QProcessEnvironment storeWriteFault(const SyncScenario::Device &device, int index, const std::string &reportFile);
// Whether the report holds a fault of that kind ("db-write", "unreadable", "mode").
bool faultReported(const std::string &reportFile, const char *kind = "db-write");
// The store write that failed cannot lose a commit: one to a database file itself is a
// checkpoint (the write-ahead log stays and is played at the next open), one to the log's index
// ("-shm") is of data rebuilt from the log; SQLite retries or the store operation fails and
// counts as a failed write.
bool faultLosesNothing(const std::string &reportFile);
// A file's whole text, surrounding blanks dropped; empty when it cannot be read.
std::string readText(const std::string &path);

// Files named as conflict copies (a time stamp before the extension) in a tree.
int conflictCopies(const SyncScenario::Tree &tree);

} // namespace simulation
