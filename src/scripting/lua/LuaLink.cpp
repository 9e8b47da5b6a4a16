#include "scripting/lua/LuaLink.h"

#include "scripting/lua/RizeviderDir.h"
#include "scripting/lua/ScriptExports.h"

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <luajit.h>
#include <lualib.h>
}

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <dlfcn.h>

namespace deduvave
{

static_assert (sizeof (LuaLink::LuaMouseEvent) == 64 && offsetof (LuaLink::LuaMouseEvent, eventComponent) == 16
               && offsetof (LuaLink::LuaMouseEvent, mouseDownX) == 48 && offsetof (LuaLink::LuaMouseEvent, numberOfClicks) == 56,
               "scripts read this record by its documented layout");
static_assert (sizeof (LuaLink::LuaMouseWheel) == 12 && sizeof (LuaLink::LuaKeyPress) == 12,
               "scripts read these records by their documented layout");

struct LuaLink::AudioCall
{
    float* const* channels = nullptr;
    int numChannels = 0, numSamples = 0;
    std::array<MidiEvent, maxMidiEvents> in {}, out {};
    int numIn = 0, numOut = 0;
    bool cleared = false;
};

namespace
{
    char luaLinkRegistryKey;   // its address keys the owning link in each state's registry
    char loadedModulesKey;     // ... and the table of the modules `require` has loaded (package.loaded)
    char requireKey;           // ... and the interpreter's own require, behind the script's
    char libraryTextsKey;      // ... and the texts of the library files found, until their require ends
    char fileFinalizerKey;     // ... and the io library's own __gc of open files
    char filesToCloseKey;      // ... and the files the collector found within plugin_processBlock
    char deferredFinalizersKey;   // ... and the function calling the finalizers the audio thread kept
    char cycleKey;                // ... and a weak table whose one value each cycle of the collector takes

    static_assert (sizeof (std::atomic<void*>) == sizeof (void*) && std::atomic<void*>::is_always_lock_free,
                   "scripts read the cells as plain pointers");
    static_assert (sizeof (std::atomic<double>) == sizeof (double) && std::atomic<double>::is_always_lock_free,
                   "scripts read and write the parameters as plain 64-bit numbers");

    /** The names a Lua text gives `require` as a plain quoted string: require "name",
        require 'name' and require ("name"), outside comments and strings. Names built at run
        time are not seen. */
    std::vector<std::string> requiredLibraryNames (const char* text, size_t length)
    {
        std::vector<std::string> names;
        const std::string_view source (text, length);
        const auto isWordChar = [] (char c) { return std::isalnum ((unsigned char) c) != 0 || c == '_'; };

        // The level of a long bracket opening at `at` ([[, [=[, ...), or -1.
        const auto longBracketLevel = [&] (size_t at) -> int
        {
            if (at >= source.size() || source[at] != '[')
                return -1;
            size_t i = at + 1;
            while (i < source.size() && source[i] == '=')
                ++i;
            return i < source.size() && source[i] == '[' ? (int) (i - at - 1) : -1;
        };
        const auto skipLongBracket = [&] (size_t at, int level)
        {
            const auto close = "]" + std::string ((size_t) level, '=') + "]";
            const auto end = source.find (close, at + (size_t) level + 2);
            return end == std::string_view::npos ? source.size() : end + close.size();
        };

        for (size_t i = 0; i < source.size();)
        {
            const char c = source[i];
            if (c == '-' && source.substr (i, 2) == "--")
            {
                if (const int level = longBracketLevel (i + 2); level >= 0)
                    i = skipLongBracket (i + 2, level);
                else
                    i = std::min (source.size(), source.find ('\n', i));
                continue;
            }
            if (c == '"' || c == '\'')
            {
                for (++i; i < source.size() && source[i] != c && source[i] != '\n'; ++i)
                    if (source[i] == '\\')
                        ++i;
                ++i;
                continue;
            }
            if (const int level = longBracketLevel (i); level >= 0)
            {
                i = skipLongBracket (i, level);
                continue;
            }
            if (! isWordChar (c))
            {
                ++i;
                continue;
            }

            const auto start = i;
            while (i < source.size() && isWordChar (source[i]))
                ++i;
            // A field or method named require is some table's own.
            const bool ownName = start == 0 || (source[start - 1] != '.' && source[start - 1] != ':');
            if (source.substr (start, i - start) != "require" || ! ownName)
                continue;

            auto at = source.find_first_not_of (" \t\r\n", i);
            if (at != std::string_view::npos && source[at] == '(')
                at = source.find_first_not_of (" \t\r\n", at + 1);
            if (at == std::string_view::npos || (source[at] != '"' && source[at] != '\''))
                continue;
            const auto close = source.find (source[at], at + 1);
            if (close == std::string_view::npos)
                continue;
            names.emplace_back (source.substr (at + 1, close - at - 1));
            i = close + 1;
        }
        return names;
    }

    LuaLink* linkOf (lua_State* L)
    {
        lua_pushlightuserdata (L, &luaLinkRegistryKey);
        lua_rawget (L, LUA_REGISTRYINDEX);
        auto* link = static_cast<LuaLink*> (lua_touserdata (L, -1));
        lua_pop (L, 1);
        return link;
    }
}

// The functions a script calls. They reach the link through the state's registry.
struct LuaLink::Hooks
{
    // Armed by the watchdog when a call overran its allowance: stops it with the place it had
    // reached. A hook armed for a call that has ended in the meantime does nothing: the watchdog
    // takes it back (only the watchdog sets the hook, see LuaWatchdog).
    static void stopOverrun (lua_State* L, lua_Debug* ar)
    {
        auto* link = linkOf (L);
        if (link == nullptr || ! link->watch.isOverrun())
            return;

        auto& text = link->stopText;
        if (lua_getinfo (L, "Sl", ar) != 0 && ar->currentline > 0)
            std::snprintf (text.data(), text.size(), "%s:%d: %s", ar->short_src, ar->currentline, tooLongMessage);
        else
            std::snprintf (text.data(), text.size(), "%s", tooLongMessage);
        lua_pushstring (L, text.data());
        lua_error (L);
    }

    // pcall, xpcall and coroutine.resume hand a stop on instead of catching it. The watchdog
    // marks the call overrun before it arms the hook: an error caught in between is handed on
    // as the stop, with the hook's words.
    static int passStop (lua_State* L)
    {
        auto* link = linkOf (L);
        if (link != nullptr && link->watch.isOverrun())
        {
            if (link->stopText[0] == 0)
                std::snprintf (link->stopText.data(), link->stopText.size(), "%s", tooLongMessage);
            lua_pushstring (L, link->stopText.data());
            return lua_error (L);
        }
        return 0;
    }

    static constexpr const char* uncatchableStop =
        "local pcall, xpcall, resume, passStop = pcall, xpcall, coroutine.resume, ...\n"
        "local function pass (ok, ...) if not ok then passStop () end return ok, ... end\n"
        "_G.pcall = function (...) return pass (pcall (...)) end\n"
        "_G.xpcall = function (...) return pass (xpcall (...)) end\n"
        "coroutine.resume = function (...) return pass (resume (...)) end\n";

    // LuaJIT runs finalizers with the hook off, so no stop reaches an endless loop in one: the
    // FFI takes only C functions as finalizers (newproxy, the other way to one, is not there).
    // The audio thread: a finalizer the collector runs within plugin_processBlock (native code
    // that frees memory) is kept, and called on the message thread by the function the chunk
    // returns. The page LuaJIT keeps the machine code of C callbacks in is mapped with the first
    // callback made, so one is made (and freed) here. A C function's or variable's first use
    // looks its name up (dlsym) under the loader's lock, which a library being loaded holds for
    // as long as that takes: every name a declaration made off the audio thread gives is looked
    // up at once, in ffi.C and in each library ffi.load gave (a word of the text that declares
    // nothing fails in the FFI before any lookup), and what plugin_processBlock would have to
    // look up is refused (libraryIndex). ffi.load opens a library file, refused there.
    static constexpr const char* guardedFfi =
        "local ffi, onAudioThread, deferring, refusedLibrary = ...\n"
        "local pcall, error, type, ipairs, gmatch = pcall, error, type, ipairs, string.gmatch\n"
        "ffi.cast ('void (*) (void)', function () end):free ()\n"
        "local cdef, load = ffi.cdef, ffi.load\n"
        "local libraries, names, known = { ffi.C }, {}, {}\n"
        "local keywords = {}\n"
        "for word in gmatch ('auto bool char const double enum extern float int long register restrict short '\n"
        "                    .. 'signed sizeof static struct typedef union unsigned void volatile '\n"
        "                    .. 'int8_t int16_t int32_t int64_t uint8_t uint16_t uint32_t uint64_t '\n"
        "                    .. 'intptr_t uintptr_t ptrdiff_t size_t ssize_t', '%S+') do keywords[word] = true end\n"
        "local function index (library, name) return library[name] end\n"
        "local function lookUp (library, name) pcall (index, library, name) end\n"
        "ffi.cdef = function (text)\n"
        "  local ok, problem = pcall (cdef, text)\n"
        "  if not ok then error (problem, 2) end\n"
        "  if type (text) ~= 'string' or onAudioThread () then return end\n"
        "  local seen = {}\n"
        "  for name in gmatch (text, '[%a_][%w_]*') do\n"
        "    if not seen[name] and not keywords[name] then\n"
        "      seen[name] = true\n"
        "      if not known[name] then known[name] = true names[#names + 1] = name end\n"
        "      for _, library in ipairs (libraries) do lookUp (library, name) end\n"
        "    end\n"
        "  end\n"
        "end\n"
        "ffi.load = function (file, global, ...)\n"
        "  if onAudioThread () then\n"
        "    error (\"ffi.load opens a library file, which plugin_processBlock cannot do \"\n"
        "           .. \"(load it when the script is compiled, e.g. at the top of the script)\", 2)\n"
        "  end\n"
        "  local why = refusedLibrary (file)\n"
        "  if why then error ('ffi.load does not open ' .. why, 2) end\n"
        "  local library = load (file, global, ...)\n"
        "  libraries[#libraries + 1] = library\n"
        "  for _, name in ipairs (names) do\n"
        "    lookUp (library, name)\n"
        "    if global then lookUp (ffi.C, name) end\n"   // its names join ffi.C's
        "  end\n"
        "  return library\n"
        "end\n"
        "local gc, metatype = ffi.gc, ffi.metatype\n"
        "local function checked (finalizer)\n"
        "  if type (finalizer) == 'function' then\n"
        "    error ('a finalizer must be a C function (one in Lua could not be stopped)', 3)\n"
        "  end\n"
        "  return finalizer\n"
        "end\n"
        "local pending, count = {}, 0\n"
        "local function deferred (finalizer)\n"
        "  if finalizer == nil then return nil end\n"
        "  return function (object)\n"
        "    if deferring () then\n"
        "      count = count + 2\n"
        "      pending[count - 1], pending[count] = finalizer, object\n"
        "    else\n"
        "      finalizer (object)\n"
        "    end\n"
        "  end\n"
        "end\n"
        "ffi.gc = function (cdata, finalizer) return gc (cdata, deferred (checked (finalizer))) end\n"
        "ffi.metatype = function (ct, metatable)\n"
        "  if type (metatable) ~= 'table' then return metatype (ct, metatable) end\n"
        "  local copy = {}\n"   // a copy: a __gc added to the script's table later never counts
        "  for k, v in pairs (metatable) do copy[k] = v end\n"
        "  copy.__gc = deferred (checked (copy.__gc))\n"
        "  return metatype (ct, copy)\n"
        "end\n"
        "return function ()\n"
        "  local list, n = pending, count\n"
        "  pending, count = {}, 0\n"
        "  for i = 1, n, 2 do list[i] (list[i + 1]) end\n"
        "end\n";

    // The function a hook stands in for (its upvalue), called with the hook's arguments.
    static int callWrapped (lua_State* L)
    {
        lua_pushvalue (L, lua_upvalueindex (1));
        lua_insert (L, 1);
        lua_call (L, lua_gettop (L) - 1, LUA_MULTRET);
        return lua_gettop (L);
    }

    static constexpr const char* notLookedUpMessage =
        "the C name '%s' was not found in this library before plugin_processBlock, which cannot look names up "
        "(declare it with ffi.cdef when the script is compiled, e.g. at the top of the script)";

    // The FFI's __index and __newindex of its libraries (ffi.C, what ffi.load gives; upvalue:
    // the FFI's own). A library keeps the names it has found in its environment table, so their
    // use makes no lookup; within plugin_processBlock any other name is refused. Every use of
    // `library.name` comes here: the thread's mark of the call says where it runs, which costs
    // less than finding the link in the registry (about 20 ns more than the FFI's own per use
    // on the message thread, 40 ns on the audio thread; a function kept in a local pays nothing).
    //
    // A name looked up for the first time is checked before it is used (whyUnreachable): the
    // FFI's own __index (upvalue 2) finds it, and a name the script cannot reach fails and is
    // not kept. The names kept have passed.
    static int libraryIndex (lua_State* L)
    {
        bool found = false;
        if (lua_type (L, 1) == LUA_TUSERDATA)
        {
            lua_getfenv (L, 1);
            if (lua_istable (L, -1))
            {
                lua_pushvalue (L, 2);
                lua_rawget (L, -2);
                found = ! lua_isnil (L, -1);
                lua_pop (L, 1);
            }
            lua_pop (L, 1);
        }
        if (! found && audioThreadCall != nullptr)
            return luaL_error (L, notLookedUpMessage, lua_type (L, 2) == LUA_TSTRING ? lua_tostring (L, 2) : "?");
        if (! found && lua_type (L, 1) == LUA_TUSERDATA && lua_type (L, 2) == LUA_TSTRING)
        {
            lua_pushvalue (L, lua_upvalueindex (2));
            lua_pushvalue (L, 1);
            lua_pushvalue (L, 2);
            lua_call (L, 2, 0);
            refuseUnreachable (L);
        }
        return callWrapped (L);
    }

    // collectgarbage, over the base library's own (upvalue). A full collection walks all the
    // script holds in one go, out of the watchdog's reach (3-8 ms for 5 MB of tables, see
    // bench/LuaBench.cpp): within plugin_processBlock "collect" takes `audioCollectSteps` of the
    // steps the collector takes anyway, and a "step" as many at most; the cycle goes on over the
    // next blocks. A step multiplier of 0 would make each of the collector's own steps a whole
    // cycle, and a large one nearly so: it is held to maxStepMultiplier.
    static int collectGarbage (lua_State* L)
    {
        const bool named = lua_type (L, 1) == LUA_TSTRING;
        if (named || lua_isnoneornil (L, 1))
        {
            const char* option = named ? lua_tostring (L, 1) : "collect";
            auto* link = linkOf (L);
            const bool collect = std::strcmp (option, "collect") == 0, step = std::strcmp (option, "step") == 0;
            if ((collect || step) && link != nullptr && link->audioCall != nullptr)
            {
                const auto asked = step ? luaL_optnumber (L, 2, 0) : (lua_Number) audioCollectSteps;
                const bool finished = collectorSteps (L, asked >= audioCollectSteps ? audioCollectSteps : asked > 1 ? (int) asked : 1);
                if (step)
                    lua_pushboolean (L, finished);
                else
                    lua_pushinteger (L, 0);
                return 1;
            }
            if (std::strcmp (option, "setstepmul") == 0)
            {
                const auto asked = luaL_optnumber (L, 2, 0);
                lua_settop (L, 1);
                lua_pushinteger (L, asked >= 1 && asked <= maxStepMultiplier ? (lua_Integer) asked : maxStepMultiplier);
            }
        }
        return callWrapped (L);
    }

    // LuaJIT's own step call also pays off the collector's whole debt (what the script allocated
    // past its threshold at once, e.g. a large ffi.new), up to a cycle's worth: each step is made
    // alone here, a restart putting the threshold at the memory in use so that the next
    // allocation takes exactly one. The debt stays for the collector's own steps, one per
    // allocation: a script making large garbage every block holds more of it between cycles.
    // Whether a cycle has been finished since the last answer: the weak table at cycleKey lost
    // the unreferenced table it held.
    static bool collectorSteps (lua_State* L, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            lua_gc (L, LUA_GCRESTART, 0);
            lua_newtable (L);
            lua_pop (L, 1);
        }
        lua_pushlightuserdata (L, &cycleKey);
        lua_rawget (L, LUA_REGISTRYINDEX);
        lua_rawgeti (L, -1, 1);
        const bool finished = lua_isnil (L, -1);
        lua_pop (L, 1);
        if (finished)
        {
            lua_newtable (L);
            lua_rawseti (L, -2, 1);
        }
        lua_pop (L, 1);
        return finished;
    }

    static void makeCycleMark (lua_State* L)
    {
        lua_pushlightuserdata (L, &cycleKey);
        lua_newtable (L);
        lua_newtable (L);
        lua_rawseti (L, -2, 1);
        lua_newtable (L);
        lua_pushliteral (L, "v");
        lua_setfield (L, -2, "__mode");
        lua_setmetatable (L, -2);
        lua_rawset (L, LUA_REGISTRYINDEX);
    }

    static int isOnAudioThread (lua_State* L)
    {
        auto* link = linkOf (L);
        lua_pushboolean (L, link != nullptr && link->audioCall != nullptr);
        return 1;
    }

    // Whether a finalizer waits for the message thread; if so, the pick-up is told.
    static int deferring (lua_State* L)
    {
        auto* link = linkOf (L);
        const bool onAudioThread = link != nullptr && link->audioCall != nullptr;
        if (onAudioThread)
            link->finalizersDeferred = true;
        lua_pushboolean (L, onAudioThread);
        return 1;
    }

    static constexpr const char* cannotConvert = "<cannot convert to string>";

    static int print (lua_State* L)
    {
        auto* link = linkOf (L);
        const bool onAudioThread = link != nullptr && link->audioCall != nullptr;
        juce::String line;

        // Audio thread: the line goes into fixed storage whole (a tab between values, a line
        // break at the end), or is dropped and counted.
        char* const storage = onAudioThread ? link->audioPrints.data() : nullptr;
        const size_t room = onAudioThread ? link->audioPrints.size() : 0;
        size_t at = onAudioThread ? (size_t) link->audioPrintLength : 0;
        bool fits = true;
        const auto keep = [&] (const char* bytes, size_t count)
        {
            fits = fits && count <= room - at;
            if (fits)
            {
                std::memcpy (storage + at, bytes, count);
                at += count;
            }
        };

        const int n = lua_gettop (L);
        lua_getglobal (L, "tostring");
        for (int i = 1; i <= n; ++i)
        {
            // A value that cannot be told prints why in its place, and the script runs on; a stop
            // or a heap that is full passes on.
            lua_pushvalue (L, n + 1);
            lua_pushvalue (L, i);
            const int status = lua_pcall (L, 1, 1, 0);
            if (status == LUA_ERRMEM || (status != 0 && (link == nullptr || link->watch.isOverrun())))
                return lua_error (L);
            size_t length = 0;
            const char* text = nullptr;
            if (lua_type (L, -1) == LUA_TSTRING || lua_type (L, -1) == LUA_TNUMBER)
                text = lua_tolstring (L, -1, &length);
            if (text == nullptr)
            {
                text = cannotConvert;
                length = std::strlen (cannotConvert);
            }
            if (onAudioThread)
            {
                if (i > 1)
                    keep ("\t", 1);
                keep (text, length);
            }
            else
            {
                if (i > 1)
                    line << "\t";
                line << juce::String::fromUTF8 (text, (int) length);
            }
            lua_pop (L, 1);
        }

        if (onAudioThread)
        {
            keep ("\n", 1);
            if (fits)
                link->audioPrintLength = (int) at;
            else
                ++link->droppedPrints;
        }
        else if (link != nullptr)
        {
            link->addToLog (line);
        }
        return 0;
    }

    static int parameterIndex (lua_State* L)
    {
        const auto index = luaL_checknumber (L, 1);
        if (! (index >= 0 && index < numParameters))
            luaL_error (L, "parameter index %f out of range 0 to %d", index, numParameters - 1);
        return (int) index;
    }

    static int setParameter (lua_State* L)
    {
        const int index = parameterIndex (L);
        linkOf (L)->host.setScriptParameter (index, juce::jlimit (0.0, 1.0, luaL_checknumber (L, 2)));
        return 0;
    }

    // The compiled script's own text: the libraries it names are loaded now.
    static int preloadScript (lua_State* L)
    {
        size_t length = 0;
        const char* text = luaL_checklstring (L, 1, &length);
        preloadNamedIn (L, text, length);
        return 0;
    }

    static int getParameter (lua_State* L)
    {
        lua_pushnumber (L, linkOf (L)->host.getScriptParameter (parameterIndex (L)));
        return 1;
    }

    static AudioCall& call (lua_State* L)
    {
        auto* link = linkOf (L);
        if (link->audioCall == nullptr)
            luaL_error (L, "audio and MIDI are only reachable inside plugin_processBlock");
        return *link->audioCall;
    }

    static float* sample (lua_State* L)
    {
        auto& c = call (L);
        const auto channel = luaL_checkinteger (L, 1);
        const auto index = luaL_checkinteger (L, 2);
        if (channel < 0 || channel >= c.numChannels || index < 0 || index >= c.numSamples)
            return nullptr;
        return c.channels[channel] + index;
    }

    static int audioGet (lua_State* L)
    {
        const auto* s = sample (L);
        lua_pushnumber (L, s != nullptr ? *s : 0.0);
        return 1;
    }

    static int audioSet (lua_State* L)
    {
        const auto value = (float) luaL_checknumber (L, 3);
        if (auto* s = sample (L))
            *s = value;
        return 0;
    }

    static int midiCount (lua_State* L)
    {
        lua_pushinteger (L, call (L).numIn);
        return 1;
    }

    static int midiGet (lua_State* L)
    {
        auto& c = call (L);
        const auto k = luaL_checkinteger (L, 1);
        if (k < 1 || k > c.numIn)
            return 0;
        const auto& e = c.in[(size_t) k - 1];
        lua_pushinteger (L, e.time);
        for (int b = 0; b < 3; ++b)
            lua_pushinteger (L, e.bytes[b]);
        return 4;
    }

    static int midiClear (lua_State* L)
    {
        call (L).cleared = true;
        return 0;
    }

    static int midiAdd (lua_State* L)
    {
        auto& c = call (L);
        const auto time = luaL_checkinteger (L, 1);
        const int status = (int) luaL_checkinteger (L, 2);
        if (status < 0x80 || status > 0xff)
            luaL_error (L, "midi_add: %d is not a status byte", status);
        MidiEvent e;
        e.time = (int) juce::jlimit<lua_Integer> (0, juce::jmax (0, c.numSamples - 1), time);
        e.bytes[0] = (juce::uint8) status;
        e.bytes[1] = (juce::uint8) (luaL_optinteger (L, 3, 0) & 0x7f);
        e.bytes[2] = (juce::uint8) (luaL_optinteger (L, 4, 0) & 0x7f);
        e.size = (juce::uint8) juce::MidiMessage::getMessageLengthFromFirstByte (e.bytes[0]);
        if (e.size > 3 || status == 0xf0)
            luaL_error (L, "midi_add: only short messages");
        if (c.numOut == maxMidiEvents)
            luaL_error (L, "midi_add: more than %d messages in one block", maxMidiEvents);
        c.out[(size_t) c.numOut++] = e;
        return 0;
    }

    // The script's `require`, in front of the interpreter's own (package.loaded, package.preload,
    // package.path, package.cpath): a module already loaded is handed back without a lookup that
    // could allocate; loading one opens a file (or the FFI) and allocates, which
    // plugin_processBlock cannot do. The names a library file gives `require` are loaded after it.
    static int require (lua_State* L)
    {
        const char* name = luaL_checkstring (L, 1);
        lua_settop (L, 1);
        lua_pushlightuserdata (L, &loadedModulesKey);
        lua_rawget (L, LUA_REGISTRYINDEX);
        lua_getfield (L, 2, name);
        // (A light userdata marks a module being loaded: the interpreter's require tells the loop.)
        if (lua_toboolean (L, -1) && ! lua_islightuserdata (L, -1))
            return 1;
        lua_settop (L, 1);

        auto* link = linkOf (L);
        if (link != nullptr && link->audioCall != nullptr)
            return luaL_error (L, "module '%s' was not loaded when the script was compiled, and plugin_processBlock cannot load it "
                                  "(name it in a require with a quoted name, e.g. at the top of the script)", name);

        lua_pushlightuserdata (L, &requireKey);
        lua_rawget (L, LUA_REGISTRYINDEX);
        lua_pushvalue (L, 1);
        lua_call (L, 1, 1);

        lua_pushlightuserdata (L, &libraryTextsKey);
        lua_rawget (L, LUA_REGISTRYINDEX);
        lua_getfield (L, -1, name);
        if (lua_type (L, -1) == LUA_TSTRING)
        {
            lua_pushnil (L);
            lua_setfield (L, -3, name);
            size_t length = 0;
            const char* text = lua_tolstring (L, -1, &length);
            preloadNamedIn (L, text, length);   // the text stays on the stack meanwhile
        }
        lua_pop (L, 2);
        return 1;
    }

    static bool isPreloaded (lua_State* L, const char* name)
    {
        lua_pushlightuserdata (L, &loadedModulesKey);
        lua_rawget (L, LUA_REGISTRYINDEX);
        lua_getfield (L, -1, LUA_LOADLIBNAME);
        bool found = false;
        if (lua_istable (L, -1))
        {
            lua_getfield (L, -1, "preload");
            if (lua_istable (L, -1))
            {
                lua_getfield (L, -1, name);
                found = ! lua_isnil (L, -1);
                lua_pop (L, 1);
            }
            lua_pop (L, 1);
        }
        lua_pop (L, 2);
        return found;
    }

    // package.path, as the script has it now.
    static juce::String packagePath (lua_State* L)
    {
        lua_pushlightuserdata (L, &loadedModulesKey);
        lua_rawget (L, LUA_REGISTRYINDEX);
        lua_getfield (L, -1, LUA_LOADLIBNAME);
        juce::String path;
        if (lua_istable (L, -1))
        {
            lua_getfield (L, -1, "path");
            if (lua_type (L, -1) == LUA_TSTRING)
                path = juce::String::fromUTF8 (lua_tostring (L, -1));
            lua_pop (L, 1);
        }
        lua_pop (L, 2);
        return path;
    }

    // The first file a search path (patterns with '?' for the name, between ';') has for a
    // name, looked at without opening it, so that a pipe is never waited on; the paths tried
    // before it are added to `tried`. The file found may be no regular file: the caller refuses it.
    static juce::File searchFile (const juce::String& fileName, const juce::String& path, juce::String& tried)
    {
        const auto here = juce::File::getCurrentWorkingDirectory();
        for (const auto& pattern : juce::StringArray::fromTokens (path, ";", ""))
        {
            if (pattern.isEmpty())
                continue;
            const auto candidate = pattern.replace ("?", fileName);
            const auto file = here.getChildFile (candidate);
            if (file.exists())
                return file;
            tried << "\n\tno file '" << candidate << "'";
        }
        return {};
    }

    // The first file of package.path there is for a module name.
    static juce::File findOnPath (lua_State* L, const char* name, juce::String& tried)
    {
        return searchFile (juce::String::fromUTF8 (name).replaceCharacter ('.', '/'), packagePath (L), tried);
    }

    // find (name, path): the file for a module name on a search path; nil and the paths tried;
    // or nil, why the file there cannot be opened, and true. For the searchers of C modules.
    static int findModule (lua_State* L)
    {
        const auto name = juce::String::fromUTF8 (luaL_checkstring (L, 1)).replaceCharacter ('.', '/');
        const auto path = juce::String::fromUTF8 (luaL_checkstring (L, 2));
        juce::String tried;
        const auto file = searchFile (name, path, tried);
        if (file == juce::File())
        {
            lua_pushnil (L);
            lua_pushstring (L, tried.toRawUTF8());
            return 2;
        }
        if (const auto why = RizeviderDir::whyNotRegular (file); why.isNotEmpty())
        {
            lua_pushnil (L);
            lua_pushstring (L, why.toRawUTF8());
            lua_pushboolean (L, 1);
            return 3;
        }
        lua_pushstring (L, file.getFullPathName().toRawUTF8());
        return 1;
    }

    // package.searchpath (name, path [, separator [, replacement]]), in place of the
    // interpreter's, which opens each candidate to see whether it is there (and so waits on a
    // pipe for ever): the first file there, or nil and the paths tried (and why the file there
    // is refused).
    static int searchPath (lua_State* L)
    {
        const auto path = juce::String::fromUTF8 (luaL_checkstring (L, 2));
        const auto separator = juce::String::fromUTF8 (luaL_optstring (L, 3, "."));
        const auto replacement = juce::String::fromUTF8 (luaL_optstring (L, 4, "/"));
        auto name = juce::String::fromUTF8 (luaL_checkstring (L, 1));
        if (separator.isNotEmpty())
            name = name.replace (separator, replacement);

        juce::String tried;
        const auto file = searchFile (name, path, tried);
        const auto why = file != juce::File() ? RizeviderDir::whyNotRegular (file) : juce::String();
        if (file == juce::File() || why.isNotEmpty())
        {
            lua_pushnil (L);
            lua_pushstring (L, (file == juce::File() ? tried : tried + "\n\t" + why).toRawUTF8());
            return 2;
        }
        lua_pushstring (L, file.getFullPathName().toRawUTF8());
        return 1;
    }

    // Why a library file named by its path (a '/' in the name: one without is looked for in
    // the system's folders) is not opened: "" when it is a regular file or not there at all.
    // dlopen opens it for reading, which waits on a pipe for ever.
    static juce::String whyNotLibrary (const char* name)
    {
        if (std::strchr (name, '/') == nullptr)
            return {};
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (name));
        return file.exists() ? RizeviderDir::whyNotRegular (file) : juce::String();
    }

    // refused (name): why ffi.load does not open a library file, or nil.
    static int refusedLibrary (lua_State* L)
    {
        const auto why = lua_type (L, 1) == LUA_TSTRING ? whyNotLibrary (lua_tostring (L, 1)) : juce::String();
        if (why.isEmpty())
            return 0;
        lua_pushstring (L, why.toRawUTF8());
        return 1;
    }

    // The searcher of Lua files on package.path, in place of the interpreter's: the file is read
    // as the program reads scripts (a regular file within the limit, never waited on).
    static int findLuaFile (lua_State* L)
    {
        const char* name = luaL_checkstring (L, 1);
        juce::String tried;
        const auto file = findOnPath (L, name, tried);
        if (file == juce::File())
        {
            lua_pushstring (L, tried.toRawUTF8());
            return 1;
        }

        auto* link = linkOf (L);
        juce::MemoryBlock text;
        if (const auto read = link != nullptr ? link->host.readScriptFile (file, text) : juce::Result::fail ("no host");
            read.failed())
            return luaL_error (L, "module '%s' cannot be loaded: %s", name, read.getErrorMessage().toRawUTF8());

        // Errors name a file of the Lua folder as the scripts name it.
        const auto& folder = RizeviderDir::Instance().folder;
        const auto chunkName = "@" + (file.isAChildOf (folder) ? file.getRelativePathFrom (folder) : file.getFullPathName());
        if (luaL_loadbuffer (L, static_cast<const char*> (text.getData()), text.getSize(), chunkName.toRawUTF8()) != 0)
            return lua_error (L);

        lua_pushlightuserdata (L, &libraryTextsKey);
        lua_rawget (L, LUA_REGISTRYINDEX);
        lua_pushlstring (L, static_cast<const char*> (text.getData()), text.getSize());
        lua_setfield (L, -2, name);
        lua_pop (L, 1);
        return 1;
    }

    // package.preload.ffi: the FFI, guarded (see guardedFfi).
    static int openFfi (lua_State* L)
    {
        lua_pushcfunction (L, luaopen_ffi);
        lua_call (L, 0, 1);
        // ffi.C and the libraries ffi.load gives share one metatable.
        lua_getfield (L, -1, "C");
        if (lua_getmetatable (L, -1))
        {
            lua_getfield (L, -1, "__index");
            const int ownIndex = lua_gettop (L);
            for (const char* field : { "__index", "__newindex" })
            {
                lua_getfield (L, -2, field);
                lua_pushvalue (L, ownIndex);
                lua_pushcclosure (L, libraryIndex, 2);
                lua_setfield (L, -3, field);
            }
            lua_pop (L, 2);
        }
        lua_pop (L, 1);
        if (luaL_loadbuffer (L, guardedFfi, std::strlen (guardedFfi), "=ffi") != 0)
            return lua_error (L);
        lua_pushvalue (L, -2);
        lua_pushcfunction (L, isOnAudioThread);
        lua_pushcfunction (L, deferring);
        lua_pushcfunction (L, refusedLibrary);
        lua_call (L, 4, 1);
        lua_pushlightuserdata (L, &deferredFinalizersKey);
        lua_insert (L, -2);
        lua_rawset (L, LUA_REGISTRYINDEX);
        return 1;
    }

    // A library function that reaches files, other programs or the system (upvalue 1; its name,
    // upvalue 2): plugin_processBlock cannot call it, as it would wait on the disk or on another
    // program, or take memory from the system.
    static int offAudioThread (lua_State* L)
    {
        if (audioThreadCall != nullptr)
            return luaL_error (L, "%s reaches files or other programs, which plugin_processBlock cannot do "
                                  "(call it when the script is compiled, or from the script's other functions)",
                               lua_tostring (L, lua_upvalueindex (2)));
        return callWrapped (L);
    }

    /** Puts offAudioThread in front of each C function of the table at `index`, but those named in `kept`. */
    static void keepOffAudioThread (lua_State* L, int index, const char* prefix, const std::vector<const char*>& kept)
    {
        if (index < 0)
            index = lua_gettop (L) + index + 1;
        lua_pushnil (L);
        while (lua_next (L, index) != 0)
        {
            const bool guarded = lua_type (L, -2) == LUA_TSTRING && lua_iscfunction (L, -1)
                              && std::none_of (kept.begin(), kept.end(), [&] (const char* k) { return std::strcmp (k, lua_tostring (L, -2)) == 0; });
            if (guarded)
            {
                lua_pushvalue (L, -2);
                lua_insert (L, -2);
                lua_pushfstring (L, "%s%s", prefix, lua_tostring (L, -2));
                lua_pushcclosure (L, offAudioThread, 2);
                lua_rawset (L, index);   // a field that is there already: the walk goes on
            }
            else
            {
                lua_pop (L, 1);
            }
        }
    }

    // package.loadlib (upvalue 1: the library's own, kept off the audio thread): a file that is
    // no regular one is not opened, and a function the FFI could not reach (whyUnreachable) is
    // refused. luaopen_jit would start the trace compiler, luaopen_debug give sethook,
    // luaopen_base put back the pcall that catches the stop.
    static int loadLibrary (lua_State* L)
    {
        // (On the audio thread the library's own, kept off it, refuses: no file is looked at there.)
        if (const auto why = audioThreadCall == nullptr ? whyNotLibrary (luaL_checkstring (L, 1)) : juce::String(); why.isNotEmpty())
        {
            lua_settop (L, 0);
            lua_pushnil (L);
            lua_pushstring (L, why.toRawUTF8());
            lua_pushliteral (L, "open");
            return 3;
        }
        const int count = lua_gettop (L);
        lua_pushvalue (L, lua_upvalueindex (1));
        lua_insert (L, 1);
        lua_call (L, count, LUA_MULTRET);
        if (lua_iscfunction (L, 1))
        {
            if (const auto* why = whyUnreachable (reinterpret_cast<const void*> (lua_tocfunction (L, 1))))
            {
                lua_settop (L, 0);
                lua_pushnil (L);
                lua_pushstring (L, why);
                lua_pushliteral (L, "init");
            }
        }
        return lua_gettop (L);
    }

    static constexpr const char* interpretersOwnMessage =
        "the interpreter's own functions cannot be reached from scripts: they would take the watch over endless loops away";
    static constexpr const char* programsOwnMessage =
        "the program's own functions cannot be reached from scripts, but for those it exports for them "
        "(the Lua folder's include/juce and include/host declare them)";
    static constexpr const char* lookUpMessage =
        "dlsym and dlvsym cannot be reached from scripts: they would hand out the interpreter's own functions "
        "(declare a function with ffi.cdef instead)";

    // Why a C function or variable cannot be reached from scripts, or null: the interpreter's
    // own (luaJIT_setmode, lua_sethook, ... would take the watch over endless loops away), the
    // program's own but for its script exports (the executable exports every name for them),
    // and the loader's look-ups by name, which would hand out either.
    static const char* whyUnreachable (const void* address)
    {
        const auto imageOf = [] (const void* a) -> const void*
        {
            Dl_info info {};
            return dladdr (a, &info) != 0 ? info.dli_fbase : nullptr;
        };
        static const void* const interpreter = imageOf (reinterpret_cast<const void*> (&lua_sethook));
        static const void* const program = imageOf (reinterpret_cast<const void*> (&ScriptExports::keepLinked));
        static const void* const lookUps[] { dlsym (RTLD_DEFAULT, "dlsym"), dlsym (RTLD_DEFAULT, "dlvsym") };

        const auto* image = imageOf (address);
        if (image != nullptr && image == interpreter)
            return interpretersOwnMessage;
        if (image != nullptr && image == program && ! ScriptExports::isExport (address))
            return programsOwnMessage;
        if (address != nullptr && std::find (std::begin (lookUps), std::end (lookUps), address) != std::end (lookUps))
            return lookUpMessage;
        return nullptr;
    }

    // With a library (1) and a name (2) the FFI has just looked up: what it found, unless the
    // script cannot reach it; then it is taken out of the library's cache and the call fails.
    static void refuseUnreachable (lua_State* L)
    {
        lua_getfenv (L, 1);
        lua_pushvalue (L, 2);
        lua_rawget (L, -2);
        // Functions and variables alike are kept as a cdata holding the symbol's address.
        const char* why = nullptr;
        if (std::strcmp (luaL_typename (L, -1), "cdata") == 0)
            if (const auto* payload = static_cast<const void* const*> (lua_topointer (L, -1)))
                why = whyUnreachable (*payload);
        lua_pop (L, 1);
        if (why == nullptr)
        {
            lua_pop (L, 1);
            return;
        }
        lua_pushvalue (L, 2);
        lua_pushnil (L);
        lua_rawset (L, -3);
        lua_pop (L, 1);
        luaL_error (L, "'%s': %s", lua_tostring (L, 2), why);
    }

    // The searchers of C modules on package.cpath (a module, then the root of a dotted name),
    // in place of the interpreter's, which would open a library without package.loadlib's look
    // (and a pipe on the path, to see whether it is there). A file there that is no regular one
    // is refused, as the searcher of Lua files refuses it.
    static constexpr const char* cModuleSearchers =
        "local package, loadlib, find = ...\n"
        "local gsub, match, error = string.gsub, string.match, error\n"
        "local function symbol (name) return 'luaopen_' .. gsub (gsub (name, '^[^-]*%-', ''), '%.', '_') end\n"
        "local function search (name, root)\n"
        "  local file, tried, refused = find (root or name, package.cpath)\n"
        "  if refused then error ('module \\'' .. name .. '\\' cannot be loaded: ' .. tried, 0) end\n"
        "  if not file then return tried end\n"
        "  local open, problem, where = loadlib (file, symbol (name))\n"
        "  if open then return open end\n"
        "  if root and where == 'init' then return '\\n\\tno module \\'' .. name .. '\\' in file \\'' .. file .. '\\'' end\n"
        "  error ('error loading module \\'' .. name .. '\\' from file \\'' .. file .. '\\':\\n\\t' .. problem, 0)\n"
        "end\n"
        "package.loaders[3] = function (name) return search (name) end\n"
        "package.loaders[4] = function (name)\n"
        "  local root = match (name, '^[^.]+')\n"
        "  if root == nil or root == name then return nil end\n"
        "  return search (name, root)\n"
        "end\n";

    // The __gc of open files: one the collector finds within plugin_processBlock is closed on
    // the message thread, with the FFI's kept finalizers (a close flushes to the disk and frees).
    static int closeFile (lua_State* L)
    {
        auto* link = linkOf (L);
        if (link == nullptr || link->audioCall == nullptr)
        {
            lua_pushlightuserdata (L, &fileFinalizerKey);
            lua_rawget (L, LUA_REGISTRYINDEX);
            lua_insert (L, 1);
            lua_call (L, lua_gettop (L) - 1, 0);
            return 0;
        }
        lua_pushlightuserdata (L, &filesToCloseKey);
        lua_rawget (L, LUA_REGISTRYINDEX);
        lua_pushvalue (L, 1);
        lua_rawseti (L, -2, (int) lua_objlen (L, -2) + 1);
        link->finalizersDeferred = true;
        return 0;
    }

    // os.exit: the program would end with the project unsaved, and the audio device with it.
    static int refuseExit (lua_State* L)
    {
        return luaL_error (L, "os.exit would end the whole program, with the project unsaved: scripts cannot call it");
    }

    // os.setlocale (upvalue 1: the library's own) tells the locale; setting one would change how
    // the whole program, on every thread at once, writes and reads numbers.
    static int setLocale (lua_State* L)
    {
        if (! lua_isnoneornil (L, 1))
            return luaL_error (L, "os.setlocale would change the locale of the whole program: scripts can only ask for it "
                                  "(os.setlocale (nil, category))");
        return callWrapped (L);
    }

    // What the debug library keeps for scripts: traceback, and getinfo without the functions
    // themselves. The rest (sethook and gethook, the upvalues, locals and registry, getinfo's
    // `func`) would reach the watchdog's hook or the functions behind pcall, xpcall and
    // coroutine.resume that the stop passes through.
    static constexpr const char* limitedDebug =
        "local full = ...\n"
        "local getinfo, type = full.getinfo, type\n"
        "local function withoutFunction (info) if info then info.func = nil end return info end\n"
        "return {\n"
        "  traceback = full.traceback,\n"
        "  getinfo = function (a, b, c)\n"
        "    if type (a) == 'thread' then return withoutFunction (getinfo (a, b, c)) end\n"
        "    if type (a) == 'number' then a = a + 1 end\n"   // a level counts this function's frame too
        "    return withoutFunction (getinfo (a, b))\n"
        "  end,\n"
        "}\n";
};

LuaLink::LuaLink (Host& h) : host (h)
{
    audioCallStorage = std::make_unique<AudioCall>();
    watchdog->add (watch, Hooks::stopOverrun);
}

LuaLink::~LuaLink()
{
    // Out of the list before the link's own lock is taken: the pick-up takes them the other way.
    pickUp.stop();

    if (isCompiled() && pushFunction ("script_preClose"))
        protectedCall (0, 0, messageCallAllowanceMs);
    std::lock_guard<std::recursive_mutex> guard (lock);
    closeState (state);
    state = nullptr;
    watchdog->remove (watch);
}

lua_State* LuaLink::makeState()
{
    // No state is open: every block of the last one went back at its lua_close.
    heap.reset();
    auto* L = lua_newstate (ScriptHeap::allocate, &heap);
    if (L == nullptr)
        return nullptr;

    // Compiled loops never call the watchdog's hook, and compiling maps machine code on the
    // audio thread. The trace compiler starts only with the jit library, which scripts do not
    // get; off all the same.
    luaJIT_setmode (L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);

    // A trusted script has the user's own rights: files, other programs, modules. Not the jit
    // library (jit.on and jit.opt would start the trace compiler), nor all of debug (below).
    const std::pair<const char*, lua_CFunction> libraries[] {
        { "", luaopen_base }, { LUA_LOADLIBNAME, luaopen_package }, { LUA_TABLIBNAME, luaopen_table },
        { LUA_IOLIBNAME, luaopen_io }, { LUA_OSLIBNAME, luaopen_os }, { LUA_STRLIBNAME, luaopen_string },
        { LUA_MATHLIBNAME, luaopen_math }, { LUA_DBLIBNAME, luaopen_debug }, { LUA_BITLIBNAME, luaopen_bit },
    };
    for (const auto& [name, open] : libraries)
    {
        lua_pushcfunction (L, open);
        lua_pushstring (L, name);
        lua_call (L, 1, 0);
    }

    Hooks::makeCycleMark (L);
    lua_getglobal (L, "collectgarbage");
    lua_pushcclosure (L, Hooks::collectGarbage, 1);
    lua_setglobal (L, "collectgarbage");

    // No newproxy: a finalizer in Lua runs where no stop reaches it (see guardedFfi).
    lua_pushnil (L);
    lua_setglobal (L, "newproxy");

    lua_pushlightuserdata (L, &luaLinkRegistryKey);
    lua_pushlightuserdata (L, this);
    lua_rawset (L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata (L, &libraryTextsKey);
    lua_newtable (L);
    lua_rawset (L, LUA_REGISTRYINDEX);
    lua_getfield (L, LUA_REGISTRYINDEX, "_LOADED");
    const int loaded = lua_gettop (L);
    lua_pushlightuserdata (L, &loadedModulesKey);
    lua_pushvalue (L, loaded);
    lua_rawset (L, LUA_REGISTRYINDEX);

    lua_pushlightuserdata (L, &requireKey);
    lua_getglobal (L, "require");
    lua_rawset (L, LUA_REGISTRYINDEX);
    lua_getfield (L, loaded, LUA_LOADLIBNAME);
    const int package = lua_gettop (L);
    lua_getfield (L, package, "loaders");
    lua_pushcfunction (L, Hooks::findLuaFile);
    lua_rawseti (L, -2, 2);
    lua_pop (L, 1);
    lua_pushcfunction (L, Hooks::searchPath);
    lua_setfield (L, package, "searchpath");
    lua_getfield (L, package, "preload");
    lua_pushcfunction (L, Hooks::openFfi);
    lua_setfield (L, -2, LUA_FFILIBNAME);
    lua_pop (L, 1);

    // What reaches files, other programs or the system stays off the audio thread.
    for (const char* name : { "dofile", "loadfile" })
    {
        lua_getglobal (L, name);
        lua_pushstring (L, name);
        lua_pushcclosure (L, Hooks::offAudioThread, 2);
        lua_setglobal (L, name);
    }
    const std::tuple<const char*, const char*, std::vector<const char*>> guarded[] {
        { LUA_IOLIBNAME, "io.", { "type" } },
        { LUA_OSLIBNAME, "os.", { "clock", "difftime", "getenv", "time" } },
        { LUA_LOADLIBNAME, "package.", {} },
    };
    for (const auto& [library, prefix, kept] : guarded)
    {
        lua_getfield (L, loaded, library);
        Hooks::keepOffAudioThread (L, -1, prefix, kept);
        lua_pop (L, 1);
    }
    lua_pushlightuserdata (L, &filesToCloseKey);
    lua_newtable (L);
    lua_rawset (L, LUA_REGISTRYINDEX);
    luaL_getmetatable (L, LUA_FILEHANDLE);
    if (lua_istable (L, -1))
    {
        Hooks::keepOffAudioThread (L, -1, "file:", { "__gc", "__tostring" });
        lua_pushlightuserdata (L, &fileFinalizerKey);
        lua_getfield (L, -2, "__gc");
        lua_rawset (L, LUA_REGISTRYINDEX);
        lua_pushcfunction (L, Hooks::closeFile);
        lua_setfield (L, -2, "__gc");
    }
    lua_pop (L, 1);

    lua_getfield (L, package, "loadlib");
    lua_pushcclosure (L, Hooks::loadLibrary, 1);
    lua_pushvalue (L, -1);
    lua_setfield (L, package, "loadlib");
    if (luaL_loadbuffer (L, Hooks::cModuleSearchers, std::strlen (Hooks::cModuleSearchers), "=package") != 0)
    {
        lua_close (L);
        return nullptr;
    }
    lua_insert (L, -2);
    lua_pushvalue (L, package);
    lua_insert (L, -2);
    lua_pushcfunction (L, Hooks::findModule);
    lua_call (L, 3, 0);

    lua_getfield (L, loaded, LUA_OSLIBNAME);
    lua_pushcfunction (L, Hooks::refuseExit);
    lua_setfield (L, -2, "exit");
    lua_getfield (L, -1, "setlocale");
    lua_pushcclosure (L, Hooks::setLocale, 1);
    lua_setfield (L, -2, "setlocale");
    lua_pop (L, 1);

    if (luaL_loadbuffer (L, Hooks::limitedDebug, std::strlen (Hooks::limitedDebug), "=debug") != 0)
    {
        lua_close (L);
        return nullptr;
    }
    lua_getfield (L, loaded, LUA_DBLIBNAME);
    lua_call (L, 1, 1);
    lua_pushvalue (L, -1);
    lua_setfield (L, loaded, LUA_DBLIBNAME);
    lua_setglobal (L, LUA_DBLIBNAME);
    lua_settop (L, 0);

    const std::pair<const char*, lua_CFunction> functions[] {
        { "print", Hooks::print }, { "require", Hooks::require },
        { "plugin_setParameter", Hooks::setParameter }, { "plugin_getParameter", Hooks::getParameter },
        { "audio_get", Hooks::audioGet }, { "audio_set", Hooks::audioSet },
        { "midi_count", Hooks::midiCount }, { "midi_get", Hooks::midiGet },
        { "midi_clear", Hooks::midiClear }, { "midi_add", Hooks::midiAdd },
    };
    for (const auto& [name, function] : functions)
    {
        lua_pushcfunction (L, function);
        lua_setglobal (L, name);
    }

    lua_pushnumber (L, 1);
    lua_setglobal (L, "lua_script_version");
    lua_pushstring (L, RizeviderDir::Instance().folder.getFullPathName().toRawUTF8());
    lua_setglobal (L, "veduroz_lua_dir");
    lua_pushstring (L, juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toRawUTF8());
    lua_setglobal (L, "veduroz_binary_path");
    lua_pushlightuserdata (L, &mainWindowCell);
    lua_setglobal (L, "main_host_window");
    lua_pushlightuserdata (L, &guiComponentCell);
    lua_setglobal (L, "gui_component");
    lua_pushlightuserdata (L, host.scriptEffect());
    lua_setglobal (L, "plugin_effect");
    lua_pushlightuserdata (L, host.scriptParameterValues());
    lua_setglobal (L, "plugin_params");
    ScriptExports::keepLinked();

    // Modules are found in the Lua folder first, then in the user's, then in the system's
    // folders; never relative to the program's working folder, which is nobody's choice.
    lua_getglobal (L, LUA_LOADLIBNAME);
    if (lua_istable (L, -1))
    {
        const auto userFolder = host.userScriptFolder();
        for (const auto& [field, pattern] : { std::pair<const char*, const char*> { "path", "/?.lua" }, { "cpath", "/?.so" } })
        {
            juce::StringArray patterns;
            patterns.add (RizeviderDir::Instance().folder.getFullPathName() + pattern);
            if (userFolder != juce::File())
                patterns.add (userFolder.getFullPathName() + pattern);
            lua_getfield (L, -1, field);
            for (const auto& entry : juce::StringArray::fromTokens (juce::String::fromUTF8 (lua_tostring (L, -1)), ";", ""))
                if (juce::File::isAbsolutePath (entry))
                    patterns.addIfNotAlreadyThere (entry);
            lua_pop (L, 1);
            lua_pushstring (L, patterns.joinIntoString (";").toRawUTF8());
            lua_setfield (L, -2, field);
        }
    }
    lua_pop (L, 1);

    if (luaL_loadbuffer (L, Hooks::uncatchableStop, std::strlen (Hooks::uncatchableStop), "=stop") != 0)
    {
        lua_close (L);
        return nullptr;
    }
    lua_pushcfunction (L, Hooks::passStop);
    lua_call (L, 1, 0);

    watchdog->setState (watch, L);
    return L;
}

void LuaLink::closeState (lua_State* L)
{
    if (L != nullptr)
    {
        runDeferredFinalizers (L);   // lua_close runs only the finalizers still due
        finalizersDeferred = false;
        watchdog->setState (watch, nullptr);
        lua_close (L);
    }
}

void LuaLink::runDeferredFinalizers (lua_State* L)
{
    lua_pushlightuserdata (L, &filesToCloseKey);
    lua_rawget (L, LUA_REGISTRYINDEX);
    if (lua_istable (L, -1) && lua_objlen (L, -1) > 0)
    {
        lua_pushlightuserdata (L, &filesToCloseKey);
        lua_newtable (L);
        lua_rawset (L, LUA_REGISTRYINDEX);
        const auto count = (int) lua_objlen (L, -1);
        for (int i = 1; i <= count; ++i)
        {
            lua_pushlightuserdata (L, &fileFinalizerKey);
            lua_rawget (L, LUA_REGISTRYINDEX);
            lua_rawgeti (L, -2, i);
            if (lua_pcall (L, 1, 0, 0) != 0)
                lua_pop (L, 1);
        }
    }
    lua_pop (L, 1);

    lua_pushlightuserdata (L, &deferredFinalizersKey);
    lua_rawget (L, LUA_REGISTRYINDEX);
    if (! lua_isfunction (L, -1))
    {
        lua_pop (L, 1);   // no FFI loaded
        return;
    }
    if (lua_pcall (L, 0, 0, 0) != 0)
        lua_pop (L, 1);
}

int LuaLink::protectedCall (int numArgs, int numResults, int allowanceMs)
{
    const bool watched = callWatchEnabled && callDepth == 0;
    ++callDepth;
    if (watched)
    {
        stopText[0] = 0;   // a stop's words are made for the call it stops
        watch.begin (allowanceMs);
    }
    auto* const outer = std::exchange (scriptCall, this);
    const int result = lua_pcall (state, numArgs, numResults, 0);
    scriptCall = outer;
    if (watched)
        watch.end();
    --callDepth;
    return result;
}

bool LuaLink::pushFunction (const char* name)
{
    if (! isCompiled() || state == nullptr)
        return false;
    lua_getglobal (state, name);
    if (lua_isfunction (state, -1))
        return true;
    lua_pop (state, 1);
    return false;
}

void LuaLink::stop()
{
    compiled.store (false, std::memory_order_release);
    host.scriptStatusChanged();
}

void LuaLink::failCall (const char* name)
{
    stopWith (juce::String ("error calling ") + name + "() : " + errorOnTop());
    if (state != nullptr)
        lua_pop (state, 1);   // still open for the call this one was made from
}

juce::String LuaLink::errorOnTop() const
{
    const auto* message = state != nullptr ? lua_tostring (state, -1) : nullptr;
    return juce::String::fromUTF8 (message != nullptr ? message : "?");
}

bool LuaLink::stopWith (const juce::String& message)
{
    lastError = message;
    addToLog (lastError);
    // A call made from inside another (a script that snapshots its own GUI runs gui_paint within
    // its call) fails amid the outer call's frames: the state closes once that call has returned,
    // at the next pick-up.
    if (callDepth == 0)
    {
        closeState (state);
        state = nullptr;
    }
    else
    {
        raiseReports();
    }
    stop();
    return false;
}

void LuaLink::setCallWatch (bool enabled)
{
    std::lock_guard<std::recursive_mutex> guard (lock);
    callWatchEnabled = enabled;
}

void LuaLink::stopRunning (const juce::String& reason)
{
    std::lock_guard<std::recursive_mutex> guard (lock);
    compiled.store (false, std::memory_order_release);
    stopWith (reason);
}

bool LuaLink::compile()
{
    std::lock_guard<std::recursive_mutex> guard (lock);
    collectAudioThreadReports();

    if (isCompiled())
    {
        const auto kept = callSaveData();
        if (kept.isNotEmpty())
            savedData = kept;
        if (pushFunction ("script_preClose") && protectedCall (0, 0, messageCallAllowanceMs) != 0)
            failCall ("script_preClose");
    }

    compiled.store (false, std::memory_order_release);
    closeState (state);
    state = makeState();
    lastError = {};
    if (state == nullptr)
        return stopWith ("the script interpreter could not be started");

    const auto text = code.toStdString();
    if (luaL_loadbuffer (state, text.data(), text.size(), "Lua Script") != 0)
        return stopWith (errorOnTop());

    addToLog ("compile successful");
    if (protectedCall (0, 0, messageCallAllowanceMs) != 0)
        return stopWith (errorOnTop());

    compiled.store (true, std::memory_order_release);
    if (pushFunction ("script_init") && protectedCall (0, 0, messageCallAllowanceMs) != 0)
    {
        failCall ("script_init");
        return false;
    }

    if (savedData.isNotEmpty())
        callLoadData (savedData);

    // Last, so that what the script loads itself loads in its own order.
    if (isCompiled())
    {
        lua_pushcfunction (state, Hooks::preloadScript);
        lua_pushlstring (state, text.data(), text.size());
        if (protectedCall (1, 0, messageCallAllowanceMs) != 0)
            return stopWith (errorOnTop());
    }

    growHeap();   // the audio thread starts with room
    host.scriptStatusChanged();
    return isCompiled();
}

juce::String LuaLink::callSaveData()
{
    return callString ("script_saveData", std::nan (""));
}

juce::String LuaLink::callString (const char* name, double argument)
{
    std::lock_guard<std::recursive_mutex> guard (lock);
    if (! pushFunction (name))
        return {};

    const bool hasArgument = ! std::isnan (argument);
    if (hasArgument)
        lua_pushnumber (state, argument);
    if (protectedCall (hasArgument ? 1 : 0, 1, messageCallAllowanceMs) != 0)
    {
        failCall (name);
        return {};
    }

    juce::String result;
    if (lua_type (state, -1) == LUA_TSTRING || lua_type (state, -1) == LUA_TNUMBER)
    {
        size_t length = 0;
        const char* text = lua_tolstring (state, -1, &length);
        result = juce::String::fromUTF8 (text, (int) length);
    }
    lua_settop (state, 0);
    return result;
}

void LuaLink::callVoid (const char* name, double argument)
{
    std::lock_guard<std::recursive_mutex> guard (lock);
    if (! pushFunction (name))
        return;
    lua_pushnumber (state, argument);
    if (protectedCall (1, 0, messageCallAllowanceMs) != 0)
        failCall (name);
}

void LuaLink::callLoadData (const juce::String& text)
{
    std::lock_guard<std::recursive_mutex> guard (lock);
    if (! pushFunction ("script_loadData"))
        return;
    lua_pushstring (state, text.toRawUTF8());
    if (protectedCall (1, 0, messageCallAllowanceMs) != 0)
        failCall ("script_loadData");
}

bool LuaLink::paint (juce::Graphics& g)
{
    {
        std::lock_guard<std::recursive_mutex> guard (lock);
        if (pushFunction ("gui_paint"))
        {
            g.saveState();
            lua_pushlightuserdata (state, &g);
            const int result = protectedCall (1, 0, messageCallAllowanceMs);
            g.restoreState();
            if (result != 0)
                failCall ("gui_paint");
            return true;
        }
    }

    const auto area = g.getClipBounds();
    g.fillRect (area);
    g.setColour (juce::Colours::grey);
    g.drawText (paintPlaceholder, area.toFloat(), juce::Justification::centred, false);
    return false;
}

void LuaLink::clearLog()
{
    log = {};
    ++logRevision;
    changes.sendChangeMessage();
    host.scriptStatusChanged();
}

void LuaLink::addToLog (const juce::String& text, bool isInput)
{
    ++logRevision;
    changes.sendChangeMessage();
    if (log.length() > 4000)
        log = log.getLastCharacters (3000);

    const auto now = juce::Time::getCurrentTime();
    const int hour12 = now.getHours() % 12 == 0 ? 12 : now.getHours() % 12;
    log << "\n" << hour12 << ":" << juce::String (now.getMinutes()).paddedLeft ('0', 2)
        << ":" << juce::String (now.getSeconds()).paddedLeft ('0', 2) << (now.getHours() < 12 ? "am" : "pm")
        << (isInput ? " > " : " - ") << text.replace ("\t", "    ");
    host.scriptStatusChanged();
}

void LuaLink::lookOnOwnTimer()
{
    if (changeRaised.exchange (false, std::memory_order_acq_rel))
        changes.sendChangeMessage();
    if (growthRaised.exchange (false, std::memory_order_acq_rel))
        growHeap();
    collectAudioThreadReports();
}

bool LuaLink::growHeap()
{
    // Without the interpreter's lock: the chunk is handed over through the heap's atomic slot.
    return heap.grow();
}

void LuaLink::raiseReports() noexcept
{
    reportsRaised.store (true, std::memory_order_release);
    ScriptPickUp<LuaLink>::raise();
}

void LuaLink::raiseChange() noexcept
{
    changeRaised.store (true, std::memory_order_release);
    ScriptPickUp<LuaLink>::raise();
}

bool LuaLink::pickUpAll()
{
    return ScriptPickUp<LuaLink>::List::get().pickUp ([] (LuaLink& link)
    {
        // A change only tells the window: the interpreter's lock, which the audio thread
        // wants, is taken only when there are reports to collect.
        const bool changed = link.changeRaised.exchange (false, std::memory_order_acq_rel);
        if (changed)
            link.changes.sendChangeMessage();
        const bool grown = link.growthRaised.exchange (false, std::memory_order_acq_rel) && link.growHeap();

        if (! link.reportsRaised.load (std::memory_order_acquire))
            return changed || grown;

        link.collectAudioThreadReports();
        return true;
    });
}

void LuaLink::preloadNamedIn (lua_State* L, const char* text, size_t length)
{
    auto* link = linkOf (L);
    for (const auto& name : requiredLibraryNames (text, length))
    {
        // A name of something else, or of a file that is not there, is left to fail if it is
        // ever required.
        juce::String tried;
        const bool loadable = Hooks::isPreloaded (L, name.c_str())
                           || RizeviderDir::isRegularFile (Hooks::findOnPath (L, name.c_str(), tried));
        if (! loadable)
            continue;

        // Within a call into the state, under its watch: a stop passes on, an error is told and
        // the script runs on (the name may be in code that never runs).
        lua_pushcfunction (L, Hooks::require);
        lua_pushstring (L, name.c_str());
        if (lua_pcall (L, 1, 0, 0) != 0)
        {
            if (link == nullptr || link->watch.isOverrun())
                lua_error (L);
            link->addToLog ("could not load '" + juce::String (name) + "' ahead of its require: "
                            + juce::String::fromUTF8 (lua_tostring (L, -1)));
            lua_pop (L, 1);
        }
    }
}

void LuaLink::collectAudioThreadReports()
{
    // Lowered before the look: what is left after it raises the flag again.
    reportsRaised.store (false, std::memory_order_release);
    std::lock_guard<std::recursive_mutex> guard (lock);
    if (state != nullptr && callDepth == 0 && ! isCompiled() && ! audioFailed)
    {
        closeState (state);   // stopped during a call made from inside another
        state = nullptr;
    }
    if (state != nullptr && callDepth == 0 && std::exchange (finalizersDeferred, false))
        runDeferredFinalizers (state);

    if (audioPrintLength > 0)
    {
        const auto text = juce::String::fromUTF8 (audioPrints.data(), audioPrintLength);
        audioPrintLength = 0;
        for (const auto& line : juce::StringArray::fromLines (text.trimCharactersAtEnd ("\n")))
            addToLog (line);
    }

    if (droppedPrints > 0)
    {
        addToLog ("plugin_processBlock printed " + juce::String (droppedPrints) + (droppedPrints == 1 ? " line" : " lines")
                  + " more than the log could take at once: " + (droppedPrints == 1 ? "it was" : "they were") + " dropped");
        droppedPrints = 0;
    }

    if (damagedMidiPasses > 0)
    {
        addToLog ("plugin_processBlock left the MIDI buffer out of shape in " + juce::String (damagedMidiPasses)
                  + (damagedMidiPasses == 1 ? " block" : " blocks") + ": the MIDI of those blocks was dropped");
        damagedMidiPasses = 0;
    }

    if (const auto refused = refusedHostCalls.exchange (0); refused > 0)
        addToLog ("plugin_processBlock called " + juce::String (refused) + (refused == 1 ? " host control" : " host controls")
                  + " the message thread could not take (too many at once, or a text too long): "
                  + (refused == 1 ? "it was" : "they were") + " refused");

    if (audioFailed)
    {
        audioFailed = false;
        stopWith (juce::String ("error calling plugin_processBlock() : ") + juce::String::fromUTF8 (audioError.data()));
    }
}

bool LuaLink::countRefusedHostCall() noexcept
{
    if (audioThreadCall == nullptr)
        return false;
    audioThreadCall->refusedHostCalls.fetch_add (1, std::memory_order_relaxed);
    return true;
}

bool LuaLink::tellCallingScript (const juce::String& line)
{
    auto* const link = scriptCall;
    if (link == nullptr)
        return false;

    if (link->audioCall == nullptr)
    {
        link->addToLog (line);
        return true;
    }

    // Under the lock processBlock holds: with the print lines, which reach the log after it.
    const auto* bytes = line.toRawUTF8();
    const auto length = std::strlen (bytes);
    const auto at = (size_t) link->audioPrintLength;

    if (length + 1 <= link->audioPrints.size() - at)
    {
        std::memcpy (link->audioPrints.data() + at, bytes, length);
        link->audioPrints[at + length] = '\n';
        link->audioPrintLength = (int) (at + length + 1);
    }
    else
    {
        ++link->droppedPrints;
    }

    return true;
}

bool LuaLink::isWellFormed (const juce::MidiBuffer& midi, int numSamples) noexcept
{
    const auto* bytes = midi.data.begin();
    const int size = midi.data.size();
    constexpr int header = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
    int previous = 0;
    for (int at = 0; at < size;)
    {
        if (size - at < header)
            return false;
        juce::int32 time;
        juce::uint16 length;
        std::memcpy (&time, bytes + at, sizeof (time));
        std::memcpy (&length, bytes + at + sizeof (time), sizeof (length));
        if (length == 0 || length > size - at - header || time < previous || time >= numSamples)
            return false;
        previous = time;
        at += header + length;
    }
    return true;
}

bool LuaLink::processBlock (const Pass& pass, MidiEdits& edits) noexcept
{
    const auto numSamples = pass.numSamples;
    auto* const midi = pass.midi;
    edits = {};
    if (! isCompiled())
        return false;

    std::unique_lock<std::recursive_mutex> guard (lock, std::try_to_lock);
    if (! guard.owns_lock())
    {
        busyPasses.fetch_add (1, std::memory_order_relaxed);
        edits.busy = true;
        return false;
    }
    if (! isCompiled() || state == nullptr || audioFailed)
        return false;

    lua_getglobal (state, "plugin_processBlock");
    if (! lua_isfunction (state, -1))
    {
        lua_pop (state, 1);
        return false;
    }

    auto& c = *audioCallStorage;
    c.channels = pass.channels;
    c.numChannels = pass.numChannels;
    c.numSamples = numSamples;
    c.numIn = c.numOut = 0;
    c.cleared = false;
    // No static empty buffer for the missing case: its first use here, on the audio thread,
    // would register its destructor, which may allocate.
    if (midi != nullptr)
    {
        for (const auto metadata : *midi)
        {
            if (metadata.numBytes > 3 || metadata.samplePosition >= numSamples || c.numIn == maxMidiEvents)
                continue;
            auto& e = c.in[(size_t) c.numIn++];
            e.time = metadata.samplePosition;
            e.size = (juce::uint8) metadata.numBytes;
            std::memcpy (e.bytes, metadata.data, (size_t) metadata.numBytes);
        }
    }

    lua_pushnumber (state, numSamples);
    lua_pushlightuserdata (state, const_cast<float**> (pass.channels));
    lua_pushlightuserdata (state, midi);
    lua_pushlightuserdata (state, pass.playHead);
    lua_pushnumber (state, pass.sampleRate);

    // Two periods of the block at least: a call that long has already cost the device a pass.
    const auto periodsMs = pass.sampleRate > 0.0 ? (int) (2000.0 * numSamples / pass.sampleRate) : 0;
    audioCall = &c;
    int result = 0;
    {
        const ScriptExports::ScopedMidiRoom room (midi, pass.midiRoom);
        const ScriptRepaints::ScopedCurrent repaintsHere (repaints);
        const ScriptHeap::ScopedRealtime noSystemMemory (heap);
        auto* const outer = std::exchange (audioThreadCall, this);
        result = protectedCall (5, 0, juce::jmax (audioCallAllowanceMs, periodsMs));
        audioThreadCall = outer;
    }
    audioCall = nullptr;

    if (result != 0)
    {
        // The state closes on the message thread; the audio thread stops calling it now.
        if (result == LUA_ERRMEM)
        {
            constexpr auto megabyte = (std::size_t) 1 << 20;
            std::snprintf (audioError.data(), audioError.size(), outOfMemoryMessage,
                           (int) ((heap.getCapacity() + megabyte / 2) / megabyte), (int) (ScriptHeap::maxBytes / megabyte));
        }
        else
        {
            // Read without making a string of it: that would take memory from a heap that may be full.
            if (lua_type (state, -1) == LUA_TSTRING)
            {
                std::strncpy (audioError.data(), lua_tostring (state, -1), audioError.size() - 1);
                audioError.back() = 0;
            }
            else if (lua_type (state, -1) == LUA_TNUMBER)
            {
                std::snprintf (audioError.data(), audioError.size(), "%.14g", lua_tonumber (state, -1));
            }
            else
            {
                std::snprintf (audioError.data(), audioError.size(), "?");
            }
        }
        lua_settop (state, 0);
        audioFailed = true;
        compiled.store (false, std::memory_order_release);
    }

    // The script had the buffer's bytes: what it left must still read as events of this block,
    // also when it failed or was stopped halfway through an edit.
    if (midi != nullptr && ! isWellFormed (*midi, numSamples))
    {
        midi->clear();   // keeps the storage
        ++damagedMidiPasses;
    }
    if (heap.wantsGrowth() && ! growthRaised.exchange (true, std::memory_order_acq_rel))
        ScriptPickUp<LuaLink>::raise();
    if (audioPrintLength > 0 || droppedPrints > 0 || damagedMidiPasses > 0 || audioFailed || finalizersDeferred
        || refusedHostCalls.load (std::memory_order_relaxed) > 0)
        raiseReports();
    if (result != 0)
        return false;

    edits.cleared = c.cleared;
    edits.added = c.out.data();
    edits.numAdded = c.numOut;
    return true;
}

//==============================================================================
bool LuaLink::callPushed (const char* name, int numArgs, int numResults, bool* resultIsTrue)
{
    if (protectedCall (numArgs, numResults, messageCallAllowanceMs) != 0)
    {
        failCall (name);   // closes the state
        return true;
    }
    if (resultIsTrue != nullptr)
        *resultIsTrue = numResults > 0 && lua_isboolean (state, -1) && lua_toboolean (state, -1);
    lua_settop (state, 0);
    return true;
}

bool LuaLink::callVoid (const char* name)
{
    std::lock_guard<std::recursive_mutex> guard (lock);
    return pushFunction (name) && callPushed (name, 0, 0);
}

void LuaLink::runStringInteractive (const juce::String& line)
{
    addToLog (line, true);
    if (! isCompiled())
    {
        // Said, so that a line that seems to do nothing is not taken for one that ran.
        addToLog (notRunMessage + (lastError.isNotEmpty() ? lastError : juce::String ("it has not been compiled")) + ")");
        return;
    }

    std::lock_guard<std::recursive_mutex> guard (lock);
    if (state == nullptr)
        return;

    // An expression shows its values; anything else runs as a statement.
    const auto text = line.toStdString();
    const auto expression = "return " + text;
    const int base = lua_gettop (state);
    if (luaL_loadbuffer (state, expression.data(), expression.size(), "prompt") != 0)
    {
        lua_settop (state, base);
        if (luaL_loadbuffer (state, text.data(), text.size(), "prompt") != 0)
        {
            addToLog (errorOnTop());
            lua_settop (state, base);
            return;
        }
    }

    // A failing line is the user's try at the prompt: it is reported, the script keeps running.
    if (protectedCall (0, LUA_MULTRET, messageCallAllowanceMs) != 0)
    {
        addToLog (errorOnTop());
        lua_settop (state, base);
        return;
    }

    juce::StringArray values;
    for (int i = base + 1; i <= lua_gettop (state); ++i)
    {
        if (lua_type (state, i) == LUA_TSTRING || lua_type (state, i) == LUA_TNUMBER)
            values.add (juce::String::fromUTF8 (lua_tostring (state, i)));
        else if (lua_isboolean (state, i))
            values.add (lua_toboolean (state, i) ? "true" : "false");
        else
            values.add (lua_typename (state, lua_type (state, i)));
    }
    lua_settop (state, base);
    if (! values.isEmpty())
        addToLog (values.joinIntoString ("\t"));
}

void LuaLink::stackDump()
{
    std::lock_guard<std::recursive_mutex> guard (lock);
    if (! isCompiled() || state == nullptr)
        return;

    juce::String text ("Lua State Stack Dump : ");
    for (int i = 1; i <= lua_gettop (state); ++i)
    {
        switch (lua_type (state, i))
        {
            case LUA_TBOOLEAN: text << "bool"; break;
            case LUA_TNUMBER:  text << juce::String (lua_tonumber (state, i), 6, false); break;
            case LUA_TSTRING:  text << "`" << juce::String::fromUTF8 (lua_tostring (state, i)) << "'"; break;
            default:           text << lua_typename (state, lua_type (state, i)); break;
        }
        text << "  ";
    }
    addToLog (text + "<end of stack>");
}

bool LuaLink::parameterText2Double (int index, const juce::String& text, double& value)
{
    std::lock_guard<std::recursive_mutex> guard (lock);
    if (! pushFunction ("plugin_parameterText2Double"))
        return false;
    lua_pushnumber (state, index);
    lua_pushstring (state, text.toRawUTF8());
    if (protectedCall (2, 1, messageCallAllowanceMs) != 0)
    {
        failCall ("plugin_parameterText2Double");
        return false;
    }
    const bool isNumber = lua_isnumber (state, -1) != 0;
    if (isNumber)
        value = lua_tonumber (state, -1);
    lua_settop (state, 0);
    return isNumber;
}

bool LuaLink::mouseOverride (const char* name, const juce::MouseEvent& e)
{
    std::lock_guard<std::recursive_mutex> guard (lock);
    repaints.add (e.eventComponent);
    repaints.add (e.originalComponent);
    if (! pushFunction (name))
        return false;

    LuaMouseEvent record {};
    record.x = e.x;
    record.y = e.y;
    record.mods = e.mods.getRawFlags();
    record.eventComponent = e.eventComponent;
    record.originalComponent = e.originalComponent;
    record.eventTime = e.eventTime.toMilliseconds();
    record.mouseDownTime = e.mouseDownTime.toMilliseconds();
    record.mouseDownX = juce::roundToInt (e.mouseDownPosition.x);
    record.mouseDownY = juce::roundToInt (e.mouseDownPosition.y);
    record.numberOfClicks = (juce::uint8) e.getNumberOfClicks();
    record.mouseWasDragged = (juce::uint8) (e.getDistanceFromDragStart() != 0 ? 1 : 0);

    lua_pushlightuserdata (state, &record);
    for (const double number : { (double) e.x, (double) e.y, (double) record.mods, (double) record.numberOfClicks })
        lua_pushnumber (state, number);
    return callPushed (name, 5, 0);
}

bool LuaLink::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    std::lock_guard<std::recursive_mutex> guard (lock);
    repaints.add (e.eventComponent);
    repaints.add (e.originalComponent);
    if (! pushFunction ("gui_mouseWheelMove"))
        return false;

    LuaMouseEvent record {};
    record.x = e.x;
    record.y = e.y;
    record.mods = e.mods.getRawFlags();
    record.eventComponent = e.eventComponent;
    record.originalComponent = e.originalComponent;
    record.eventTime = e.eventTime.toMilliseconds();
    LuaMouseWheel details { wheel.deltaX, wheel.deltaY, (juce::uint8) wheel.isReversed, (juce::uint8) wheel.isSmooth, {} };
    lua_pushlightuserdata (state, &record);
    lua_pushlightuserdata (state, &details);
    lua_pushnumber (state, wheel.deltaY);
    return callPushed ("gui_mouseWheelMove", 3, 0);
}

bool LuaLink::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    std::lock_guard<std::recursive_mutex> guard (lock);
    repaints.add (origin);
    if (! pushFunction ("gui_keyPressed"))
        return false;
    LuaKeyPress record { key.getKeyCode(), key.getModifiers().getRawFlags(), (juce::uint32) key.getTextCharacter() };
    lua_pushlightuserdata (state, &record);
    lua_pushlightuserdata (state, origin);
    bool used = false;
    callPushed ("gui_keyPressed", 2, 1, &used);
    return used;
}

bool LuaLink::keyStateChanged (bool isKeyDown, juce::Component* origin)
{
    std::lock_guard<std::recursive_mutex> guard (lock);
    repaints.add (origin);
    if (! pushFunction ("gui_keyStateChanged"))
        return false;
    lua_pushboolean (state, isKeyDown ? 1 : 0);
    lua_pushlightuserdata (state, origin);
    bool used = false;
    callPushed ("gui_keyStateChanged", 2, 1, &used);
    return used;
}

} // namespace deduvave
