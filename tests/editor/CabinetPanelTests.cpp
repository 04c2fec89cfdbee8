/*
 * Drives the cabinet panel inside a real editor and checks that three things agree: the choice
 * held by the processor, the words on the panel and the painted board lamp. The fixture fills a
 * temporary folder with two short WAV responses and one file that is not audio, and keeps the
 * Recent list there too. The tests then click segments, drop files, pick Recent entries and
 * restore a saved state.
 */
#include "EditorTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "editor/CabinetPanel.h"
#include "support/TempFolder.h"

namespace
{
void writeResponse (const juce::File& file, double rate)
{
    juce::AudioBuffer<float> ir (1, 400);
    // Samples alternate between 0.9 and -0.3 under a decay of exp (-0.01 i), so at the last one, i
    // = 399, the scale is down to about 0.02.
    for (int i = 0; i < ir.getNumSamples(); ++i)
        ir.setSample (0, i, std::exp (-0.01f * (float) i) * (i % 2 == 0 ? 0.9f : -0.3f));
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    // Once created, the writer owns the stream and deletes it, so the unique_ptr must let go or it
    // would be deleted twice. If creation failed, the assertion has already returned and the
    // unique_ptr still frees it.
    stream.release();
    writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
}

struct CabinetBoard : EditorFixture
{
    testsupport::TempFolder files;

    void SetUp() override
    {
        // Comes before the base SetUp so the list path is in place while the editor is built.
        // TearDown runs in the opposite order: the editor goes first, then the path is reset.
        RecentCabinets::setDefaultListFile (files.file ("recent.txt"));
        EditorFixture::SetUp();
        editor->setView (BrakkorEditor::effectsView);
        writeResponse (files.file ("Big Box.wav"), 48000.0);
        writeResponse (files.file ("Small Box.wav"), 44100.0);
        files.file ("notes.wav").replaceWithText ("not audio");
    }

    void TearDown() override
    {
        EditorFixture::TearDown();
        RecentCabinets::setDefaultListFile ({});
    }

    int boardIndex()
    {
        auto& view = inspect().effects();
        for (int i = 0; i < view.getNumBoards(); ++i)
            if (view.getBoardTitle (i) == "CABINET")
                return i;
        // Records the failure but lets the caller run on, so an index still has to be returned.
        ADD_FAILURE() << "no CABINET board";
        return 0;
    }

    CabinetPanel& panel() { return dynamic_cast<CabinetPanel&> (*inspect().effects().getBoardBody (boardIndex())); }
    CabinetChoice choice() { return processor->getCabinetSetting().get(); }

    void click (juce::Component& c, juce::Point<int> at)
    {
        // The point is in the component's own coordinates. Only the press is sent, with no
        // release, so the panel has to act on mouseDown.
        const auto e = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), {}, 1.0f, 0.0f,
                                         0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), at.toFloat(),
                                         juce::Time::getCurrentTime(), 1, false);
        c.mouseDown (e);
    }
};

// The largest red excess in an area: a lit lamp is red, an unlit one grey.
int redness (const juce::Image& image, juce::Rectangle<int> a)
{
    // Starting at 0 keeps the result from going negative: a pixel of red 200 and green 40 gives
    // 160, a grey one gives 0.
    int red = 0;
    for (int y = a.getY(); y < a.getBottom(); ++y)
        for (int x = a.getX(); x < a.getRight(); ++x)
            red = juce::jmax (red, image.getPixelAt (x, y).getRed() - image.getPixelAt (x, y).getGreen());
    return red;
}
} // namespace

TEST_F (CabinetBoard, SitsBesideTheToneTrimsAndItsSegmentsChooseTheCabinet)
{
    auto& view = inspect().effects();
    const int index = boardIndex();
    // Must stop the test here, because the lines below look at the board at index - 1.
    ASSERT_GT (index, 0);
    EXPECT_EQ (view.getBoardTitle (index - 1), "TONE");
    EXPECT_EQ (view.getBoardBounds (index).getY(), view.getBoardBounds (index - 1).getY());
    EXPECT_TRUE (view.getBoardBounds (index).contains (panel().getBounds()));

    // Board bounds are relative to the effects view, while the painted image covers the whole
    // editor, so the view's position is added.
    const auto board = view.getBoardBounds (index) + view.getPosition();
    const juce::Rectangle<int> lamp (board.getX() + 26, board.getY() + 9, 12, 12);
    EXPECT_FALSE (view.isBoardActive (index));
    const auto off = paintEditor();

    click (panel(), panel().getSegmentBounds (1).getCentre());
    EXPECT_EQ (choice().kind, CabinetChoice::Kind::builtIn);
    EXPECT_EQ (panel().getStatusText(), "Built-in response");
    EXPECT_TRUE (view.isBoardActive (index));
    EXPECT_GT (redness (paintEditor(), lamp), redness (off, lamp) + 60);

    click (panel(), panel().getSegmentBounds (0).getCentre());
    EXPECT_EQ (choice().kind, CabinetChoice::Kind::off);
    EXPECT_EQ (panel().getStatusText(), "No cabinet");
    EXPECT_EQ (panel().getPlateLines(), juce::StringArray ("No cabinet"));

    // A file refused while none runs says so under the reason.
    EXPECT_FALSE (panel().loadFile (files.file ("notes.wav")));
    // An index past the end of a StringArray gives an empty string, so a missing second line fails
    // the comparison instead of crashing.
    EXPECT_EQ (panel().getPlateLines()[1], "Still no cabinet");
}

// Dropped files and Recent ones load; a bad file is refused on the panel and changes nothing.
TEST_F (CabinetBoard, LoadsDroppedAndRecentFilesAndRefusesBadOnes)
{
    auto& p = panel();
    EXPECT_TRUE (p.isInterestedInFileDrag ({ files.file ("Big Box.wav").getFullPathName() }));
    p.filesDropped ({ files.file ("Big Box.wav").getFullPathName() }, 10, 10);
    EXPECT_EQ (choice().kind, CabinetChoice::Kind::file);
    EXPECT_EQ (choice().fileName, "Big Box.wav");
    EXPECT_EQ (p.getStatusText(), "Big Box.wav");
    EXPECT_EQ (p.getSelectedSegment(), 2);

    const auto before = choice();
    // Two ways to fail: the first file exists but holds plain text, the second was never written.
    for (const auto* bad : { "notes.wav", "missing.wav" })
    {
        SCOPED_TRACE (bad);
        p.filesDropped ({ files.file (bad).getFullPathName() }, 10, 10);
        EXPECT_TRUE (p.isShowingRefusal());
        EXPECT_TRUE (p.getStatusText().startsWith (bad)) << p.getStatusText();
        EXPECT_TRUE (choice() == before);
        // The plate names the cabinet that still runs under the reason.
        EXPECT_EQ (p.getPlateLines(), juce::StringArray (p.getStatusText(), "Still in use: Big Box.wav"));
    }

    EXPECT_TRUE (p.loadFile (files.file ("Small Box.wav")));
    EXPECT_FALSE (p.isShowingRefusal());
    const juce::StringArray newestFirst { files.file ("Small Box.wav").getFullPathName(), files.file ("Big Box.wav").getFullPathName() };
    EXPECT_EQ (p.getRecent().getPaths(), newestFirst);

    // FILE goes back to the last file without asking; Recent reads the file picked again.
    p.selectSegment (0);
    p.selectSegment (2);
    EXPECT_EQ (choice().fileName, "Small Box.wav");
    // Menu results count from 1 in list order. The list is Small Box, Big Box here, so 2 picks Big
    // Box, which then moves to the front.
    p.recentMenuFinished (2);
    EXPECT_EQ (choice().fileName, "Big Box.wav");
    EXPECT_EQ (p.createRecentMenu().getNumItems(), 3); // the header and two files

    // Another window finds the same list.
    EXPECT_EQ (RecentCabinets (files.file ("recent.txt")).getPaths()[0], files.file ("Big Box.wav").getFullPathName());
}

// A state restored by the host shows at once on the panel.
TEST_F (CabinetBoard, FollowsAChoiceMadeElsewhere)
{
    BrakkorProcessor other;
    other.getCabinetSetting().set (CabinetChoice::fromFile (files.file ("Small Box.wav")).choice);
    juce::MemoryBlock state;
    other.getStateInformation (state);

    processor->setStateInformation (state.getData(), (int) state.getSize());
    // Gives the message loop time to run, so the panel may catch up with the restored state
    // asynchronously.
    pumpMessages (50);
    EXPECT_EQ (panel().getStatusText(), "Small Box.wav");
    EXPECT_TRUE (inspect().effects().isBoardActive (boardIndex()));
}
