// Save and Open in the settings dialog, through the real file dialogs and
// message boxes, with files on disk.

#include "DialogHost.h"

#include "dialog/ParameterFileDialogs.h"
#include "effect/ParameterFile.h"

#include <QFileDialog>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <fstream>

namespace torvik {
namespace {

namespace id = settingsControl;
using testing::click;
using testing::dialogControl;
using testing::DialogHost;
using testing::keyFrames;
using testing::whenModal;

// Each test gets a fresh module folder; files are chosen through the real file dialog and messages
// read from real message boxes.
class ParameterFileDialogs : public ::testing::Test {
  protected:
    void SetUp() override { folder = testing::freshModuleFolder("torvik-files"); }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Choose a file in the next file dialog; returns what the dialog showed.
    struct Shown {
        QString title;
        QString folder;
        QString name;
    };
    // Arms a watch for the next file dialog, so it must be called before the click that opens it;
    // the title, folder and proposed name are recorded before the full path is typed over them.
    static void choose(const std::filesystem::path& file, Shown& shown)
    {
        whenModal<QFileDialog>([file, &shown](QFileDialog* chooser) {
            shown.title = chooser->windowTitle();
            shown.folder = chooser->directory().absolutePath();
            shown.name = chooser->selectedFiles().value(0);
            // As a user does: type the name and press Enter.
            auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            name->setText(QString::fromStdString(file.string()));
            QTest::keyClick(name, Qt::Key_Return);
        });
    }
    // Read and close the next message box.
    static void readMessage(QString& title, QString& text)
    {
        // Accepts the box once title and text are copied, which lets the click that opened it
        // return.
        whenModal<QMessageBox>([&title, &text](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            box->accept();
        });
    }

    std::filesystem::path folder;
};

// Adds a key at each frame with velocity frame / 2: keys 0, 50 and 100 get velocities 0, 25 and
// 50.
KeyTrack trackWithKeys(std::initializer_list<std::int32_t> frames)
{
    FilterParameters parameters = defaultParameters();
    KeyTrack track = makeTrack(parameters);
    for (std::int32_t frame : frames) {
        parameters.velocity = std::uint8_t(frame / 2);
        setKey(track, frame, parameters);
    }
    return track;
}

TEST_F(ParameterFileDialogs, SaveThenOpenInALongerClipRescalesTheKeys)
{
    const std::filesystem::path file = folder / "burn.tvk";
    {
        DialogHost host(100);
        host.useSettings(trackWithKeys({0, 50, 100}));
        auto dialog = host.open(folder);
        // The saved file records this frame, read back below as dialogFrame() == 50.
        dialog->goToFrame(50);
        Shown shown;
        choose(file, shown);
        // The file does not exist yet, so Save asks before creating it; this watch answers Yes. It
        // waits while the file dialog is the modal window, as it only acts on a message box.
        whenModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        click(dialogControl(*dialog, id::save));
        EXPECT_EQ(shown.title, "Save Filter Params");
        EXPECT_EQ(shown.folder, QString::fromStdString((folder / "Velmora").string()));
        // The file dialog opens in "Velmora" with the name field holding the "*.tvk" filter.
        EXPECT_TRUE(shown.name.endsWith("*.tvk")) << shown.name.toStdString();
    }
    SavedParameters saved;
    ASSERT_TRUE(readParameterFile(file, saved));
    EXPECT_EQ(saved.frameCount, 100);
    EXPECT_EQ(saved.track.dialogFrame(), 50);

    // At frame 50 of 200, halfway between keys 0 (velocity 0) and 100 (25).
    for (auto [frameCount, keys, frame, velocity] : {std::tuple{200, std::vector<std::int32_t>{0, 100, 200}, 50, 13},
                                                     std::tuple{33, std::vector<std::int32_t>{0, 17, 33}, 33, 50}}) {
        // The keys 0, 50 and 100 of a 100-frame clip are scaled to the new length: 200 frames give
        // 0, 100 and 200; 33 frames give 0, 17 and 33. The saved frame 50 is kept in the 200-frame
        // clip, where velocity is halfway from 0 to 25, rounded to 13, and is limited to 33 in the
        // short clip, where the last key's velocity is 50.
        SCOPED_TRACE(frameCount);
        DialogHost host(frameCount);
        auto dialog = host.open(folder);
        Shown shown;
        choose(file, shown);
        click(dialogControl(*dialog, id::open));
        EXPECT_EQ(shown.title, "Open Filter Params");
        EXPECT_EQ(keyFrames(dialog->track()), keys);
        // The dialog moves to the saved frame, within the clip.
        EXPECT_EQ(dialog->currentFrame(), frame);
        EXPECT_EQ(dialogControl<QSlider>(*dialog, id::trackbar)->value(), frame);
        EXPECT_EQ(dialog->parameters().velocity, velocity);
    }
}

TEST_F(ParameterFileDialogs, SaveCompletesTheNameAndAsksBeforeCreating)
{
    DialogHost host(100);
    auto dialog = host.open(folder);
    Shown shown;
    QString title;
    QString text;
    // A name without extension is given ".tvk", and the question names the completed file.
    choose(folder / "params", shown);
    // The question comes while the file dialog is still open.
    whenModal<QMessageBox>([&title, &text](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        box->button(QMessageBox::Yes)->click();
    });
    click(dialogControl(*dialog, id::save));
    EXPECT_EQ(title, "Save Filter Params");
    EXPECT_TRUE(text.contains("params.tvk")) << text.toStdString();
    EXPECT_TRUE(std::filesystem::exists(folder / "params.tvk"));
    EXPECT_FALSE(std::filesystem::exists(folder / "params"));

    // An existing file is replaced without a question.
    QString secondTitle;
    choose(folder / "params.tvk", shown);
    // The question must not come for an existing file; the watch is kept in a guarded pointer so
    // its still-running timer can be deleted at 770 and cannot catch a later message box.
    QPointer<QTimer> question = whenModal<QMessageBox>([&secondTitle](QMessageBox* box) {
        secondTitle = box->windowTitle();
        box->reject();
    });
    // A different frame, so the saved dialog frame of 9 proves the file was rewritten.
    dialog->goToFrame(9);
    click(dialogControl(*dialog, id::save));
    EXPECT_TRUE(secondTitle.isEmpty());
    delete question.data();
    SavedParameters saved;
    ASSERT_TRUE(readParameterFile(folder / "params.tvk", saved));
    EXPECT_EQ(saved.track.dialogFrame(), 9);
}

TEST_F(ParameterFileDialogs, EachFileErrorHasItsMessageAndChangesNothing)
{
    std::ofstream(folder / "notes.tvk") << "These are not the parameters you are looking for.";
    {
        std::ofstream shortFile(folder / "short.tvk", std::ios::binary);
        // The magic followed by three bytes, too few for a parameter file.
        shortFile << parameterFileMagic << "abc";
    }
    std::ofstream(folder / "plain") << "no extension";
    std::filesystem::create_directories(folder / "locked");

    struct Case {
        const char* name;
        std::filesystem::path file;
        int button;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {"not a parameter file", folder / "notes.tvk", id::open, "Opa", "The File is't Torvik Param"},
        {"too short", folder / "short.tvk", id::open, "Opa", "The File is too short to be Torvik Param"},
        // "plain" exists, but ".tvk" is added to a name without extension.
        {"cannot be opened", folder / "plain", id::open, "Open As", "Open File Error"},
        {"cannot be created", folder / "missing" / "new.tvk", id::save, "Save As", "Create File Error"},
    };
    // Each case starts from a fresh dialog with keys at 0 and 40, standing at frame 40, so any
    // change made by a failed file operation would show in the track or the frame.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogHost host(100);
        host.useSettings(trackWithKeys({0, 40}));
        auto dialog = host.open(folder);
        dialog->goToFrame(40);
        const KeyTrack before = dialog->track();
        Shown shown;
        QString title;
        QString text;
        choose(c.file, shown);
        // Save first asks before creating the file; this watch, armed first, answers Yes, so the
        // message that readMessage copies is the create error that follows.
        if (c.button == id::save)
            whenModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        readMessage(title, text);
        click(dialogControl(*dialog, c.button));
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(dialog->track(), before);
        EXPECT_EQ(dialog->currentFrame(), 40);
    }
    // The failed save created neither the file nor its folder.
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

// With a translation installed, the file dialogs' titles and the messages
// are the translated ones.
TEST_F(ParameterFileDialogs, TitlesAndMessagesAreLookedUpInTheTranslation)
{
    std::ofstream(folder / "notes.tvk") << "These are not the parameters you are looking for.";
    // Every lookup through this translator returns the source text between "[[" and "]]", so
    // marked text shows it was translated.
    testing::MarkingTranslator translation;
    QCoreApplication::installTranslator(&translation);
    DialogHost host(100);
    auto dialog = host.open(folder);
    Shown shown;
    QString question;
    choose(folder / "fresh", shown);
    whenModal<QMessageBox>([&question](QMessageBox* box) {
        question = box->text();
        // Declining leaves the file dialog open; the watch below cancels it, so nothing is
        // written.
        box->button(QMessageBox::No)->click();
    });
    // Declined, the file dialog stays open until it is cancelled.
    whenModal<QFileDialog>([](QFileDialog* chooser) { chooser->reject(); });
    click(dialogControl(*dialog, id::save));
    EXPECT_TRUE(testing::marked(shown.title)) << shown.title.toStdString();
    EXPECT_TRUE(testing::marked(question)) << question.toStdString();
    // The file name is put into the translated question, so the completed name still appears
    // inside the markers.
    EXPECT_TRUE(question.contains("fresh.tvk")) << question.toStdString();

    QString title;
    QString text;
    choose(folder / "notes.tvk", shown);
    readMessage(title, text);
    click(dialogControl(*dialog, id::open));
    // Removed before the translator object goes out of scope at the end of the test.
    QCoreApplication::removeTranslator(&translation);
    EXPECT_TRUE(testing::marked(shown.title)) << shown.title.toStdString();
    EXPECT_TRUE(testing::marked(title)) << title.toStdString();
    EXPECT_TRUE(testing::marked(text)) << text.toStdString();
    EXPECT_FALSE(std::filesystem::exists(folder / "fresh.tvk"));
}

TEST_F(ParameterFileDialogs, CancellingTheFileDialogDoesNothing)
{
    DialogHost host(100);
    host.useSettings(trackWithKeys({0, 40}));
    auto dialog = host.open(folder);
    const KeyTrack before = dialog->track();
    // Open and Save are each cancelled in their file dialog.
    for (int button : {id::open, id::save}) {
        whenModal<QFileDialog>([](QFileDialog* chooser) { chooser->reject(); });
        click(dialogControl(*dialog, button));
    }
    EXPECT_EQ(dialog->track(), before);
    // Nothing was written into "Velmora", and the track is unchanged.
    EXPECT_TRUE(std::filesystem::is_empty(folder / "Velmora"));
}

} // namespace
} // namespace torvik
