#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A randomized run of the whole application: the staged syncclient on the display of the test
// (device A, tray and engine as a person runs them), a second device B refreshed through the
// engine process, and the server acted on by another device. Random actions on every side, some
// of them hard on the tray (killed and started again, its root folder removed, the server stopped
// and started), then quiet time: every tree converges and nothing a user wrote is lost, with no
// crash and no hang.
//
// Every action is concrete, so a run is logged as text and replayed from it. An action that no
// longer applies (its source gone, its target taken) is skipped.
namespace appsimulation {

struct Action
{
    enum Kind {
        Write,        // side, path, token, size: a new file or a new content
        Mkdir,        // side, path
        Rename,       // side, path, target (the new name)
        Remove,       // side, path (a file, or a folder with everything in it)
        RefreshB,     // one refresh of device B
        KillTray,     // kill -9 of the tray, started again
        StopServer,   // the server away for `millis`, then back on its port
        RemoveRoot,   // A's root folder removed while the tray runs
        Pause,        // nothing for `millis`: the tray works meanwhile
        Fail,         // the server answers the next `size` requests below `path` with HTTP `millis`
        ToggleSync,   // syncing disabled, or enabled again, from the tray's menu as a person does it
        MoveRoot,     // A's root folder moved from the settings into the folder `target` (made anew)
        SelectiveSync,// the checkbox of the top-level folder in row `size` of the selective sync clicked
        Logout,       // logout from the settings
        Login,        // the account logged in again through the login window
    };
    Kind kind = Pause;
    char side = 'A'; // 'A', 'B' or 'S' (the server, as another device)
    std::string path;
    std::string target;
    std::string token;
    std::size_t size = 0;
    int millis = 0;
};

using Actions = std::vector<Action>;

std::string toText(const Action &action);
std::string toText(const Actions &actions);
bool parse(const std::string &text, Actions *actions, std::string *error = nullptr);

struct Options
{
    int actions = 20;
};

// Classes: "crash" (the tray ended by itself), "convergence", "lost", "setup".
struct Outcome
{
    std::uint64_t seed = 0;
    Actions actions; // as executed
    std::map<std::string, std::string> failures;
    std::string report; // seed, actions, failures and the end of the tray's log
    bool ok() const { return failures.empty(); }
};

// Needs an X display with a tray host (scripts/with-display).
Outcome runSeed(std::uint64_t seed, const Options &options = {});
Outcome replay(const Actions &actions, std::uint64_t seed = 0);

} // namespace appsimulation
