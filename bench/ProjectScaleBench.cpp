// Opening, saving and first showing projects of 500, 10,000 and 50,000 "Constant" blocks, and
// the memory an opened project takes per block (bytes, and heap pieces: each a separate place
// in memory that a pass over the blocks touches). Targets: open and save of 10,000 blocks within
// 20 times the time of 500, of 50,000 within 5 times that of 10,000; under 20 KB a block.
//
// Sizes compare fairly only from the same heap: run each in a process of its own
// (bench/ProjectScaleBenchRounds.sh does, in alternating rounds). Within a process the heap
// keeps what it was given (no trimming, no mappings of their own for large blocks), so that every
// timed open reuses the memory the untimed ones before it let go, whatever the size: otherwise
// the small sizes run on pages already mapped while the large ones fault in every page anew.

#include "BenchMain.h"
#include "BenchProject.h"
#include "engine/trust/ContentHash.h"
#include "document/ElementReader.h"
#include "document/LoadProblems.h"
#include "document/ProjectElements.h"
#include "ui/structure/ConnectorComponent.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/structure/StructurePanel.h"

#include <malloc.h>
#include <sys/resource.h>
#include <atomic>
#include <cerrno>
#include <functional>
#include <limits>
#include <map>

// Heap pieces an open leaves, counted where every piece is made and freed (operator new and
// JUCE's heap blocks both end in malloc): the calls to malloc, calloc and realloc of no block
// minus those to free, while `countingPieces` is set, on every thread.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

namespace
{
std::atomic<bool> countingPieces { false };
std::atomic<long long> piecesMade { 0 };

void countPiece (long long delta) noexcept
{
    if (countingPieces.load (std::memory_order_relaxed))
        piecesMade.fetch_add (delta, std::memory_order_relaxed);
}
}

extern "C" void* malloc (size_t size)               { countPiece (1); return __libc_malloc (size); }
extern "C" void* calloc (size_t n, size_t size)     { countPiece (1); return __libc_calloc (n, size); }
extern "C" void free (void* p)                      { if (p != nullptr) countPiece (-1); __libc_free (p); }
extern "C" void* memalign (size_t alignment, size_t size)        { countPiece (1); return __libc_memalign (alignment, size); }
extern "C" void* aligned_alloc (size_t alignment, size_t size)   { countPiece (1); return __libc_memalign (alignment, size); }
extern "C" int posix_memalign (void** p, size_t alignment, size_t size)
{
    countPiece (1);
    *p = __libc_memalign (alignment, size);
    return *p != nullptr ? 0 : ENOMEM;
}
extern "C" void* realloc (void* p, size_t size)
{
    countPiece ((p == nullptr ? 1 : 0) - (p != nullptr && size == 0 ? 1 : 0));
    return __libc_realloc (p, size);
}

namespace
{
using namespace deduvave;
using bench::BenchProject;
using bench::deliverPosted;

/** Each size is built once per run, and let go before the message manager goes. */
std::map<int, std::unique_ptr<BenchProject>> made;

/** N "Constant" blocks on a grid, saved once. */
BenchProject& constants (int numBlocks)
{
    auto& project = made[numBlocks];

    if (project == nullptr)
        project = std::make_unique<BenchProject> ([numBlocks] (BenchProject& p) { p.addConstants (numBlocks); });

    return *project;
}

long minorPageFaults()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void settle()   { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); }

/** Opens the file in the document as File > Open does, every message it leaves delivered. */
void openFile (GraphHolderDocument& doc, const juce::File& file)
{
    if (doc.loadFrom (file, false, false).wasOk())
        doc.load();
    deliverPosted();
}

/** Empties the document as File > New does, every message it leaves delivered (so that the old
    blocks are gone); whether it holds no block. */
bool emptyDocument (GraphHolderDocument& doc)
{
    doc.startNewProject();
    deliverPosted();
    return doc.getGraph().getNumNodes() == 0;
}

/** A canvas on the document, laid out as a window shows it. */
std::unique_ptr<StructurePanel> canvasOn (GraphHolderDocument& doc, juce::KnownPluginList& known, BenchProject& project)
{
    auto canvas = std::make_unique<StructurePanel> (doc, known, project.settings.getUserSettings());
    canvas->getViewport().setSize (1280, 800);
    settle();
    return canvas;
}

/** Whether the document holds N Constant blocks. */
bool holdsConstants (GraphHolderDocument& doc, int numBlocks)
{
    const auto& nodes = doc.getGraph().getNodes();
    return nodes.size() == numBlocks && (numBlocks == 0 || nodes.getLast()->getProcessor()->getName() == "Constant");
}

/** A document whose graph is prepared, as a device start leaves it: an open ends with the
    graph's rebuild. */
std::unique_ptr<GraphHolderDocument> preparedReader (BenchProject& project)
{
    auto reader = std::make_unique<GraphHolderDocument> (project.formats, nullptr, project.settings);
    reader->getGraph().setPlayConfigDetails (2, 2, 48000.0, 256);
    reader->getGraph().prepareToPlay (48000.0, 256);
    return reader;
}

/** Opens N Constants again and again. Each open replaces an equal project, or, with
    `emptiedFirst`, opens into a document emptied first (untimed, as File > New leaves it):
    the open alone, without letting the last project go. */
void timeOpens (benchmark::State& state, bool emptiedFirst)
{
    const auto n = (int) state.range (0);
    auto& project = constants (n);
    auto reader = preparedReader (project);

    // Twice untimed, so that every timed open does the same work on the same heap whatever the
    // size: it lets the last open's blocks go and makes as many again (the old blocks are freed
    // before the new ones are made, so the heap holds one project and the file being read).
    for (int warmUp = 0; warmUp < 2; ++warmUp)
    {
        if (emptiedFirst)
            emptyDocument (*reader);
        openFile (*reader, project.file);
    }

    const auto faultsBefore = minorPageFaults();

    for (auto _ : state)
    {
        if (emptiedFirst)
        {
            state.PauseTiming();
            if (! emptyDocument (*reader))
                state.SkipWithError ("the document was not emptied");
            state.ResumeTiming();
        }

        openFile (*reader, project.file);

        state.PauseTiming();
        if (! holdsConstants (*reader, n))
            state.SkipWithError ("the project did not open whole");
        state.ResumeTiming();
    }

    // Pages first touched per open: near 0 when the heap is in its steady state.
    state.counters["page_faults"] = benchmark::Counter ((double) (minorPageFaults() - faultsBefore), benchmark::Counter::kAvgIterations);
    state.counters["blocks"] = reader->getGraph().getNumNodes();
    state.counters["MB"] = (double) project.file.getSize() / (1024.0 * 1024.0);
    state.SetComplexityN (n);
    reader->getGraph().releaseResources();
    reader.reset();
    settle();
}

void openConstants (benchmark::State& state)            { timeOpens (state, false); }
void openConstantsIntoEmpty (benchmark::State& state)   { timeOpens (state, true); }

/** Freeing an opened project of N blocks, as File > New does: the graph emptied and every
    message that leaves delivered, so that the old blocks are gone (the open before it is untimed). */
void freeConstants (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    auto& project = constants (n);
    auto reader = preparedReader (project);

    const auto openUntimed = [&]
    {
        openFile (*reader, project.file);
        if (! holdsConstants (*reader, n))
            state.SkipWithError ("the project did not open whole");
    };

    // As for the open: the heap in its steady state before the first timed free.
    for (int warmUp = 0; warmUp < 2; ++warmUp)
    {
        openUntimed();
        emptyDocument (*reader);
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        openUntimed();
        state.ResumeTiming();

        const bool emptied = emptyDocument (*reader);

        state.PauseTiming();
        if (! emptied)
            state.SkipWithError ("the project was not emptied");
        state.ResumeTiming();
    }

    state.SetComplexityN (n);
    reader->getGraph().releaseResources();
    reader.reset();
    settle();
}

void saveConstants (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    auto& project = constants (n);
    const auto target = project.folder.getChildFile ("saved.ndg");
    project.doc->saveDocument (target);   // untimed: every timed save replaces a file of its size

    for (auto _ : state)
        if (! project.doc->saveDocument (target).wasOk())
            state.SkipWithError ("the project could not be saved");

    // What was written opens to the same blocks.
    GraphHolderDocument check (project.formats, nullptr, project.settings);
    if (! check.loadFrom (target, false, false).wasOk() || (check.load(), ! holdsConstants (check, n)))
        state.SkipWithError ("the saved project does not open to the same blocks");

    state.counters["MB"] = (double) target.getSize() / (1024.0 * 1024.0);
    state.SetComplexityN (n);
    settle();
}

/** The canvas's first synchronisation after an open: one component per block. */
void showConstants (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    auto& project = constants (n);
    juce::KnownPluginList known;
    auto canvas = canvasOn (*project.doc, known, project);

    for (auto _ : state)
    {
        state.PauseTiming();
        canvas->cleanUp (true);
        state.ResumeTiming();

        canvas->updateComponents (-1);
        deliverPosted();
    }

    if (canvas->getBlocks().size() != n)
        state.SkipWithError ("the canvas does not show every block");
    state.SetComplexityN (n);
    canvas.reset();
    settle();
}

/** Opens the project and shows it on a canvas laid out as a window shows it, every message
    the two leave delivered. */
void openAndShow (benchmark::State& state, BenchProject& project, const std::function<bool (GraphHolderDocument&, StructurePanel&)>& isWhole)
{
    juce::KnownPluginList known;
    auto reader = std::make_unique<GraphHolderDocument> (project.formats, nullptr, project.settings);
    auto canvas = canvasOn (*reader, known, project);

    for (auto _ : state)
    {
        state.PauseTiming();
        canvas->cleanUp (true);
        state.ResumeTiming();

        if (reader->loadFrom (project.file, false, false).wasOk())
            reader->load();
        canvas->updateComponents (-1);
        deliverPosted();

        state.PauseTiming();
        if (! isWhole (*reader, *canvas))
            state.SkipWithError ("the project did not open or show whole");
        state.ResumeTiming();
    }

    state.counters["wires"] = (double) reader->getGraph().getConnections().size();
    canvas.reset();
    reader.reset();
    settle();
}

/** N Sends and N Receives of one label: opened and shown, which links every Send to every
    Receive (N x N hidden wires). */
void openSendsAndReceives (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    BenchProject project ([n] (BenchProject& p)
    {
        const auto send = p.describe ("Send"), receive = p.describe ("Receive");
        for (int i = 0; i < n; ++i)
            for (const auto& d : { send, receive })
                p.doc->getGraph().getNodeForId (p.add (d, { (i % 50) * 90, (i / 50) * 60 }))->setProperty ("displayName", "bus", false);
    });

    openAndShow (state, project, [n] (GraphHolderDocument& doc, StructurePanel& canvas)
    {
        return doc.getGraph().getConnections().size() == (size_t) n * (size_t) n && canvas.getBlocks().size() == 2 * n;
    });
    state.SetComplexityN ((juce::int64) n * n);
}

/** The macro of N ports opened and shown. */
void openMacroPorts (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    BenchProject project ([n] (BenchProject& p) { p.addMacroOfPorts (n); });

    openAndShow (state, project, [n] (GraphHolderDocument& doc, StructurePanel& canvas)
    {
        return doc.getGraph().getConnections().size() == (size_t) n && canvas.getBlocks().size() >= 2;
    });
    state.SetComplexityN (n);
}

/** Opens the project on a canvas laid out as a window shows it, then draws the canvas as a
    window of 1280 x 800 shows it from the top left and from `secondView` (in reach of what is
    drawn): the time of the draws, and the heap the wires hold afterwards (per wire). */
void drawCanvas (benchmark::State& state, BenchProject& project, size_t numWires,
                 const std::function<juce::Point<int> (StructurePanel&)>& secondView)
{
    juce::KnownPluginList known;
    GraphHolderDocument reader (project.formats, nullptr, project.settings);
    auto canvas = canvasOn (reader, known, project);
    if (reader.loadFrom (project.file, false, false).wasOk())
        reader.load();
    canvas->updateComponents (-1);
    deliverPosted();

    juce::Image image (juce::Image::RGB, 1280, 800, false);
    const auto drawAt = [&canvas, &image] (juce::Point<int> topLeft)
    {
        // Drawn afresh each time, not copied from what the canvas kept of the last draw.
        if (auto* kept = canvas->getCachedComponentImage())
            kept->invalidateAll();
        juce::Graphics g (image);
        g.setOrigin (-topLeft);
        g.reduceClipRegion (juce::Rectangle<int> (1280, 800) + topLeft);
        canvas->paintEntireComponent (g, false);
    };
    const auto second = secondView (*canvas);

    settle();
    const auto before = mallinfo2();
    for (auto _ : state)
    {
        drawAt ({});
        drawAt (second);
    }
    const auto after = mallinfo2();

    size_t shown = 0;
    for (auto* wire : canvas->getWires())
        shown += wire->isVisible() ? 1 : 0;
    if (shown != numWires)
        state.SkipWithError ("the canvas does not show every wire");

    state.counters["wires"] = (double) shown;
    state.counters["heap_bytes_per_wire"] = ((double) (after.uordblks + after.hblkhd) - (double) (before.uordblks + before.hblkhd)) / (double) numWires;
    canvas.reset();
    settle();
}

/** The macro of N ports opened and shown, then drawn from the top left and from where the
    Macro block's pins are, which a long block carries far down. */
void drawMacroPorts (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    BenchProject project ([n] (BenchProject& p) { p.addMacroOfPorts (n); });

    drawCanvas (state, project, (size_t) n, [] (StructurePanel& canvas)
    {
        juce::Point<int> atThePins;
        for (auto* block : canvas.getBlocks())
            if (block->isMacro())
                atThePins = block->getBounds().getCentre() - juce::Point<int> (640, 400);
        return atThePins;
    });
    state.SetComplexityN (n);
}

/** N "MIDI Merger 4x1" blocks, each feeding two inputs of every later one: N (N - 1) wires. */
std::unique_ptr<BenchProject> denseWires (int n)
{
    return std::make_unique<BenchProject> ([n] (BenchProject& p) { p.addDenseMergers (n); });
}

/** The dense wires opened and shown. */
void openDenseWires (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    const auto project = denseWires (n);

    openAndShow (state, *project, [n] (GraphHolderDocument& doc, StructurePanel& canvas)
    {
        return doc.getGraph().getConnections().size() == (size_t) n * (size_t) (n - 1) && canvas.getBlocks().size() == n;
    });
    state.SetComplexityN ((juce::int64) n * (n - 1));
}

/** The dense wires opened, shown and drawn from the top left and from the last block. */
void drawDenseWires (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    const auto project = denseWires (n);

    drawCanvas (state, *project, (size_t) n * (size_t) (n - 1), [] (StructurePanel& canvas)
    {
        return canvas.getBlocks().getLast()->getBounds().getCentre() - juce::Point<int> (640, 400);
    });
    state.SetComplexityN ((juce::int64) n * (n - 1));
}

/** A file written by hand: a "Constant" (uid 1) and an "Abs" (uid 2), then what follows. */
juce::File handWritten (BenchProject& project, const std::string& after)
{
    auto filter = [&project] (const char* type, int uid)
    {
        const auto plugin = project.describe (type).createXml();
        return "<FILTER uid=\"" + std::to_string (uid) + "\" uuid=\"u" + std::to_string (uid) + "\">"
             + plugin->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()).toStdString() + "</FILTER>";
    };

    const auto file = project.folder.getChildFile ("hand.ndg");
    juce::FileOutputStream out (file);
    out.setPosition (0);
    out.truncate();
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILTERGRAPH processingEnabled=\"1\" BPM=\"120.0\">"
                    + filter ("Constant", 1) + filter ("Abs", 2) + after;
    out.write (text.data(), text.size());
    return file;
}

/** N wires between pins the two blocks do not have: each is left out, the load report lists
    the first ones and counts the rest. */
void openWiresToMissingPins (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    BenchProject project ([] (BenchProject&) {});

    std::string wires;
    const std::string wire = "<CONNECTION srcFilter=\"1\" srcChannel=\"8199\" dstFilter=\"2\" dstChannel=\"8192\" mutable=\"0\"/>";
    wires.reserve (wire.size() * (size_t) n + 16);
    for (int i = 0; i < n; ++i)
        wires += wire;

    const auto file = handWritten (project, wires + "</FILTERGRAPH>");
    wires = {};
    GraphHolderDocument reader (project.formats, nullptr, project.settings);
    const auto lastLine = "... and " + juce::String (n - LoadProblems::maxListed) + " more not listed";

    for (auto _ : state)
    {
        openFile (reader, file);

        state.PauseTiming();
        const auto& problems = reader.getLastLoadProblems();
        if (reader.getGraph().getNumNodes() != 2 || ! reader.getGraph().getConnections().empty()
             || problems.size() != LoadProblems::maxListed + 1 || problems[LoadProblems::maxListed] != lastLine)
            state.SkipWithError ("the blocks did not open, or the wires were not all left out and counted");
        state.ResumeTiming();
    }

    state.counters["MB"] = (double) file.getSize() / (1024.0 * 1024.0);
    settle();
}

/** A block state of N MB (beyond the most a state may hold): the whole file is refused before
    it is parsed, with the reason. */
void openHugeState (benchmark::State& state)
{
    const auto megabytes = (size_t) state.range (0);
    BenchProject project ([] (BenchProject&) {});
    const auto file = handWritten (project, "<FILTER uid=\"3\"><STATE>" + std::string (megabytes << 20, 'A') + "</STATE></FILTER></FILTERGRAPH>");
    GraphHolderDocument reader (project.formats, nullptr, project.settings);

    for (auto _ : state)
    {
        const auto result = reader.loadFrom (file, false, false);
        deliverPosted();

        if (! result.failed() || ! result.getErrorMessage().contains ("the most a block state may hold"))
            state.SkipWithError ("the file was not refused for its state");
    }

    state.counters["MB"] = (double) file.getSize() / (1024.0 * 1024.0);
    settle();
}

/** The open's reading of the text alone, of N Constants: the file read, hashed, checked and
    split. Each piece hashed, checked and split as soon as it is read (as an open does: second
    argument 1), or the file read whole first and walked after (0), alternating in one process:
    the same bytes, hash and elements either way. */
void readProjectText (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    const bool asRead = state.range (1) != 0;
    auto& project = constants (n);
    juce::MemoryBlock fileBytes;
    project.file.loadFileAsData (fileBytes);
    const auto expectedHash = ContentHash::of (fileBytes.getData(), fileBytes.getSize());

    for (auto _ : state)
    {
        ContentHash hash;
        const ProjectFile::PieceVisitor see = [&hash] (const char* piece, size_t numBytes) { hash.add (piece, numBytes); };
        juce::String problem;
        std::unique_ptr<ProjectElements> elements;

        if (asRead)
        {
            elements = ProjectElements::read (project.file, problem, see);
        }
        else
        {
            juce::MemoryBlock bytes;
            if (FileLimits::read (project.file, FileLimits::Kind::project, bytes).wasOk())
                elements = ProjectElements::fromBytes (std::move (bytes), problem, see);
        }

        state.PauseTiming();
        if (elements == nullptr || ! elements->isReadOneAtATime() || elements->size() < (size_t) n || hash.finish() != expectedHash)
            state.SkipWithError ("the text was not read whole");
        elements.reset();
        state.ResumeTiming();
    }

    state.counters["MB"] = (double) fileBytes.getSize() / (1024.0 * 1024.0);
}

/** The elements of N Constants' file made one at a time from the spans the walk found, by the
    library's parser (each copied into a string first, as before) or by our own reader (straight
    from the bytes, names made once): the same elements, checked by their attributes and
    children counted, against the parser's count taken once beforehand. */
void makeElements (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    const bool ours = state.range (1) != 0;
    auto& project = constants (n);
    juce::MemoryBlock bytes;
    project.file.loadFileAsData (bytes);
    const auto* const text = static_cast<const char*> (bytes.getData());
    const auto checked = ProjectFile::checkAndSplit (text, bytes.getSize());

    const auto parse = [text] (const ProjectFile::ElementSpan& span)
    {
        return juce::XmlDocument (juce::String (juce::CharPointer_UTF8 (text + span.start), juce::CharPointer_UTF8 (text + span.end)))
                   .getDocumentElement();
    };

    const auto countOf = [] (const juce::XmlElement& e)
    {
        size_t count = (size_t) e.getNumAttributes();
        for (auto* child : e.getChildIterator())
            count += 1 + (size_t) child->getNumAttributes();
        return count;
    };

    size_t expected = 0;
    for (const auto& span : checked.children)
        if (const auto element = parse (span))
            expected += countOf (*element);

    for (auto _ : state)
    {
        ElementReader reader;
        size_t count = 0;

        for (const auto& span : checked.children)
            if (const auto element = ours ? reader.read (text + span.start, text + span.end) : parse (span))
                count += countOf (*element);

        state.PauseTiming();
        if (count != expected || ! checked.isSplit)
            state.SkipWithError ("the elements differ");
        state.ResumeTiming();
    }

    state.counters["elements"] = (double) checked.children.size();
}

/** The heap an opened project holds, per block: nodes, processors, properties and the parsed
    file the document keeps. */
void memoryPerBlock (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    auto& project = constants (n);
    double perBlock = 0.0, piecesPerBlock = 0.0;

    for (auto _ : state)
    {
        settle();
        const auto before = mallinfo2();
        piecesMade = 0;
        countingPieces = true;
        auto doc = std::make_unique<GraphHolderDocument> (project.formats, nullptr, project.settings);

        if (doc->loadFrom (project.file, false, false).wasOk())
            doc->load();

        settle();
        countingPieces = false;
        const auto after = mallinfo2();

        if (! holdsConstants (*doc, n))
            state.SkipWithError ("the project did not open whole");

        perBlock = ((double) (after.uordblks + after.hblkhd) - (double) (before.uordblks + before.hblkhd)) / n;
        piecesPerBlock = (double) piecesMade.load() / n;
        doc.reset();
    }

    state.counters["bytes_per_block"] = perBlock;
    state.counters["heap_pieces_per_block"] = piecesPerBlock;
}
}

BENCHMARK (openConstants)->Arg (500)->Arg (10000)->Arg (50000)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (openConstantsIntoEmpty)->Arg (500)->Arg (10000)->Arg (50000)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (freeConstants)->Arg (500)->Arg (10000)->Arg (50000)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (saveConstants)->Arg (500)->Arg (10000)->Arg (50000)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (showConstants)->Arg (500)->Arg (10000)->Arg (50000)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (openSendsAndReceives)->Arg (30)->Arg (60)->Arg (300)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (openMacroPorts)->Arg (1000)->Arg (2000)->Arg (4000)->Arg (20000)->Iterations (1)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (drawMacroPorts)->Arg (2000)->Arg (20000)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (openDenseWires)->Arg (100)->Arg (300)->Iterations (1)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (drawDenseWires)->Arg (100)->Arg (300)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (openWiresToMissingPins)->Arg (1360000)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (openHugeState)->Arg (200)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (readProjectText)->ArgsProduct ({ { 500, 10000, 50000 }, { 0, 1 } })->Unit (benchmark::kMillisecond);
BENCHMARK (makeElements)->ArgsProduct ({ { 500, 10000, 50000 }, { 0, 1 } })->Unit (benchmark::kMillisecond);
BENCHMARK (memoryPerBlock)->Arg (10000)->Iterations (1)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    mallopt (M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    mallopt (M_MMAP_MAX, 0);   // every block from the heap: a file's text is mapped apart only past 32 MB

    juce::ScopedJuceInitialiser_GUI juceInit;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    made.clear();
    settle();
    return 0;
}
