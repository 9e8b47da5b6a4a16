/*
 * Parses the text of a saved state with serd into a flat list of statements, then walks them as a
 * graph and turns each shape it refuses into a failed Result with a reason. Control runs from
 * plain tests of the bytes through the parse to checkModel(). The serd callbacks share one Reader
 * through their handle: prefixes and base URI go into its environment, statements and the first
 * error into its fields. The graph points into the Reader's statements, so that list must be
 * complete before the graph is built and outlive it.
 */
#include "app/lv2/Lv2StateCheck.h"

#include <serd/serd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace deduvave
{

namespace
{
    // Full URIs, since Reader::term() expands every prefixed name first: `pset:Preset` and its
    // long form both match presetClass.
    const std::string rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
    const std::string presetClass = "http://lv2plug.in/ns/ext/presets#Preset";
    const std::string appliesTo = "http://lv2plug.in/ns/lv2core#appliesTo";
    const std::string portProperty = "http://lv2plug.in/ns/lv2core#port";
    const std::string symbolProperty = "http://lv2plug.in/ns/lv2core#symbol";
    const std::string stateProperty = "http://lv2plug.in/ns/ext/state#state";
    const std::string pathType = "http://lv2plug.in/ns/ext/atom#Path";

    // A node copied out of serd, whose buffers need not outlast the callback. SERD_NOTHING stands
    // for a node that was absent.
    struct Term
    {
        SerdType type = SERD_NOTHING;
        std::string text, datatype;

        bool isNode() const noexcept { return type == SERD_URI || type == SERD_BLANK; }
        // The type takes part so that a blank node and a URI with the same text stay apart as
        // keys. The datatype does not.
        bool operator< (const Term& other) const { return std::tie (type, text) < std::tie (other.type, other.text); }
    };

    struct Statement
    {
        Term subject;
        std::string predicate;
        Term object;
    };

    /** What serd reports, with the prefixes lilv itself defines before it reads a state. */
    struct Reader
    {
        Reader()
        {
            const std::pair<const char*, const char*> known[] = {
                { "atom", "http://lv2plug.in/ns/ext/atom#" }, { "lv2", "http://lv2plug.in/ns/lv2core#" },
                { "pset", "http://lv2plug.in/ns/ext/presets#" }, { "rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#" },
                { "rdfs", "http://www.w3.org/2000/01/rdf-schema#" }, { "state", "http://lv2plug.in/ns/ext/state#" },
                { "xsd", "http://www.w3.org/2001/XMLSchema#" } };

            for (auto& [name, uri] : known)
            {
                const auto n = serd_node_from_string (SERD_LITERAL, reinterpret_cast<const uint8_t*> (name));
                const auto u = serd_node_from_string (SERD_URI, reinterpret_cast<const uint8_t*> (uri));
                // A prefix the text itself declares arrives later through onPrefix() and replaces
                // the one set here.
                serd_env_set_prefix (env, &n, &u);
            }
        }

        ~Reader() { serd_env_free (env); }

        Term term (const SerdNode* node) const
        {
            Term t;

            if (node == nullptr)
                return t;

            t.type = node->type;

            if (node->type == SERD_CURIE || node->type == SERD_URI)
            {
                // Expansion completes a prefixed name and resolves a relative URI against the base
                // seen so far, so the order of serd's callbacks matters here.
                auto expanded = serd_env_expand_node (env, node);
                t.type = SERD_URI;

                if (expanded.buf != nullptr)
                    t.text.assign (reinterpret_cast<const char*> (expanded.buf), expanded.n_bytes);
                else if (node->type == SERD_CURIE)
                    unknownPrefix = true;
                else
                    t.text.assign (reinterpret_cast<const char*> (node->buf), node->n_bytes);

                // The expanded node is a fresh allocation of serd's, unlike the node passed in,
                // which is serd's to keep.
                serd_node_free (&expanded);
            }
            else if (node->buf != nullptr)
            {
                t.text.assign (reinterpret_cast<const char*> (node->buf), node->n_bytes);
            }

            return t;
        }

        SerdEnv* env = serd_env_new (nullptr);
        std::vector<Statement> statements;
        std::string error;
        mutable bool unknownPrefix = false;
    };

    SerdStatus onBase (void* handle, const SerdNode* uri)
    {
        return serd_env_set_base_uri (static_cast<Reader*> (handle)->env, uri);
    }

    SerdStatus onPrefix (void* handle, const SerdNode* name, const SerdNode* uri)
    {
        return serd_env_set_prefix (static_cast<Reader*> (handle)->env, name, uri);
    }

    SerdStatus onStatement (void* handle, SerdStatementFlags, const SerdNode*, const SerdNode* subject,
                            const SerdNode* predicate, const SerdNode* object, const SerdNode* datatype, const SerdNode*)
    {
        auto& reader = *static_cast<Reader*> (handle);
        Statement s { reader.term (subject), reader.term (predicate).text, reader.term (object) };

        // serd hands over the datatype apart from the literal. Expanded, `atom:Path` equals
        // pathType and checkValue() can compare it.
        if (datatype != nullptr)
            s.object.datatype = reader.term (datatype).text;

        if (s.subject.type == SERD_NOTHING || s.predicate.empty() || s.object.type == SERD_NOTHING)
        {
            reader.error = "a statement lacks a part";
            // An error status, unlike the success onError() returns, makes serd give up on the
            // text.
            return SERD_ERR_BAD_SYNTAX;
        }

        reader.statements.push_back (std::move (s));
        return SERD_SUCCESS;
    }

    SerdStatus onError (void* handle, const SerdError* e)
    {
        auto& reader = *static_cast<Reader*> (handle);

        // Only the first error is kept, as later ones tend to follow from it.
        if (reader.error.empty())
        {
            char what[256] {};
            va_list args;
            // The argument list belongs to serd, so a copy is consumed. A message longer than 255
            // bytes is cut by vsnprintf, which still terminates it.
            va_copy (args, *e->args);
            std::vsnprintf (what, sizeof (what), e->fmt, args);
            va_end (args);
            reader.error = "line " + std::to_string (e->line) + ": " + juce::String (what).trim().toStdString();
        }

        return SERD_SUCCESS;
    }

    /** The statements about each subject. */
    using Graph = std::multimap<Term, const Statement*>;

    // An empty predicate selects every statement about the subject. A subject nobody describes
    // gives an empty list.
    std::vector<const Statement*> about (const Graph& graph, const Term& subject, const std::string& predicate)
    {
        std::vector<const Statement*> found;
        const auto [first, last] = graph.equal_range (subject);

        for (auto it = first; it != last; ++it)
            if (predicate.empty() || it->second->predicate == predicate)
                found.push_back (it->second);

        return found;
    }

    /** A stored value that lilv's atom reader can read: a literal, a URI, or nodes that never
        lead back to themselves and do not nest without end. */
    juce::Result checkValue (const Graph& graph, const Term& value, std::set<Term>& path, int depth)
    {
        if (value.type == SERD_LITERAL)
        {
            // Without a folder, lilv cannot make a relative path absolute.
            if (value.datatype == pathType && ! juce::File::isAbsolutePath (juce::String::fromUTF8 (value.text.c_str())))
                return juce::Result::fail ("a stored path is not absolute");

            return juce::Result::ok();
        }

        if (value.type == SERD_URI)
            return juce::Result::ok();

        // checkModel() starts at depth 1, so blank nodes pass down to depth 32 and one at 33 is
        // refused. This bounds the recursion of this function too.
        if (depth > 32)
            return juce::Result::fail ("its values nest too deeply");

        // The path holds only the nodes between the store and this value. A chain a, b, a fails at
        // the second a, while a node shared by two branches passes, because it is erased again on
        // the way out.
        if (! path.insert (value).second)
            return juce::Result::fail ("a value refers to itself");

        for (auto* s : about (graph, value, {}))
            if (auto r = checkValue (graph, s->object, path, depth + 1); r.failed())
                return r;

        path.erase (value);
        return juce::Result::ok();
    }

    // Works from the preset outwards: one preset, one plug-in, then each port, then the optional
    // stored state. The first rule broken decides the message.
    juce::Result checkModel (const std::vector<Statement>& statements)
    {
        Graph graph;
        for (auto& s : statements)
            graph.emplace (s.subject, &s);

        std::vector<Term> presets;
        // Counts statements rather than distinct subjects, so a repeated type statement is refused
        // as well.
        for (auto& s : statements)
            if (s.predicate == rdfType && s.object.type == SERD_URI && s.object.text == presetClass)
                presets.push_back (s.subject);

        if (presets.size() != 1)
            return juce::Result::fail (presets.empty() ? "it names no preset" : "it names more than one preset");

        const auto& preset = presets.front();

        const auto plugins = about (graph, preset, appliesTo);
        if (plugins.size() != 1 || plugins.front()->object.type != SERD_URI)
            return juce::Result::fail ("it does not name the one plug-in it applies to");

        for (auto* port : about (graph, preset, portProperty))
        {
            if (! port->object.isNode())
                return juce::Result::fail ("a port is not described");

            const auto symbols = about (graph, port->object, symbolProperty);
            if (symbols.size() != 1 || symbols.front()->object.type != SERD_LITERAL)
                return juce::Result::fail ("a port has no symbol");

            // A port's value, like its other properties, has to be a literal or a URI; a blank
            // node is refused.
            for (auto* s : about (graph, port->object, {}))
                if (s != symbols.front() && s->object.type != SERD_LITERAL && s->object.type != SERD_URI)
                    return juce::Result::fail ("the value of port \"" + juce::String::fromUTF8 (symbols.front()->object.text.c_str())
                                               + "\" is not a plain value");
        }

        const auto stores = about (graph, preset, stateProperty);
        // No stored state is fine: a preset may consist of port values alone.
        if (stores.size() > 1)
            return juce::Result::fail ("it holds more than one stored state");

        for (auto* store : stores)
        {
            if (! store->object.isNode())
                return juce::Result::fail ("its stored state is not described");

            // The store itself starts the path, so a value that leads back to a blank store counts
            // as a loop.
            std::set<Term> path { store->object };

            for (auto* s : about (graph, store->object, {}))
                if (auto r = checkValue (graph, s->object, path, 1); r.failed())
                    return r;
        }

        return juce::Result::ok();
    }
}

juce::Result Lv2StateCheck::check (const char* text, size_t numBytes)
{
    const auto fail = [] (const juce::String& why) { return juce::Result::fail ("the state's text is cut short or malformed (" + why + ")"); };

    if (text == nullptr || numBytes == 0)
        return fail ("it is empty");

    // Comes before the scans of the bytes, and keeps the cast to int below in range: the limit is
    // 67108864.
    if (numBytes > maxBytes)
        return fail ("it is larger than the most a state may hold");

    // serd reads up to the first zero, so whatever followed one would go unchecked.
    if (std::memchr (text, 0, numBytes) != nullptr)
        return fail ("it holds a zero byte");

    if (! juce::CharPointer_UTF8::isValidString (text, (int) numBytes))
        return fail ("it is not valid UTF-8");

    // The caller's bytes may lack a terminator, which serd's string reader needs.
    const std::string terminated (text, numBytes);
    Reader reader;
    auto* serd = serd_reader_new (SERD_TURTLE, &reader, nullptr, onBase, onPrefix, onStatement, nullptr);
    // In strict mode serd reports malformed input that it would otherwise tolerate.
    serd_reader_set_strict (serd, true);
    serd_reader_set_error_sink (serd, onError, &reader);
    const auto status = serd_reader_read_string (serd, reinterpret_cast<const uint8_t*> (terminated.c_str()));
    serd_reader_free (serd);

    // Both are asked, since an error may be recorded without a failing status and the reverse.
    if (status != SERD_SUCCESS || ! reader.error.empty())
        return fail (reader.error.empty() ? juce::String ("it could not be read") : juce::String::fromUTF8 (reader.error.c_str()));

    if (reader.unknownPrefix)
        return fail ("it uses a prefix it does not define");

    if (auto r = checkModel (reader.statements); r.failed())
        return fail (r.getErrorMessage());

    return juce::Result::ok();
}

} // namespace deduvave
