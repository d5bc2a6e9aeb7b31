// "record movie" in the window: from the click until the run stops, a frame
// for each new picture the panel shows, decoded exactly as shown.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstring>
#include <memory>

#include "platform/interrupt.h"
#include "support/movie_frames.h"
#include "support/paused_form.h"
#include "support/test_folder.h"
#include "ui/CellForm.h"
#include "ui/window_main.h"

namespace {

constexpr int kWaitMs = 3000;

class RecordMovieTest : public PausedFormTest {
 protected:
  void Open() {
    TFormOptions options = PausedOptions();
    options.AskMoviePath = [this](const std::string& name) {
      suggestedNames.push_back(name);
      return chosenPath;
    };
    Show(options);
  }

  void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // One step as the user clicks it, and the screen updated at once: what
  // the panel shows, as a frame would take it.
  std::vector<TColor> StepAndShow() {
    Click(form->B_oneStep);
    form->ShowWorldNow();
    return ComposedPicture(form->World);
  }

  std::vector<std::string> suggestedNames;
  std::string chosenPath;
  TTestFolder folder;
};

TEST_F(RecordMovieTest, StartedWhileStoppedItRecordsEachNewPictureUntilTheNextRunStops) {
  Open();
  for (int n = 0; n < 4; ++n) StepAndShow();
  std::vector<std::vector<TColor>> shown = {ComposedPicture(form->World)};
  chosenPath = folder.File("walk.mkv");
  Click(form->B_recordMovie);
  EXPECT_EQ(suggestedNames, std::vector<std::string>{"path-system-7-step-4.mp4"});
  ASSERT_TRUE(form->Recording());
  EXPECT_TRUE(form->B_recordMovie->isChecked());
  EXPECT_EQ(form->RecordedFrames(), 1);
  // One-step clicks while stopped are recorded; showing the same step
  // again adds nothing.
  for (int n = 0; n < 3; ++n) shown.push_back(StepAndShow());
  form->ShowWorldNow();
  EXPECT_EQ(form->RecordedFrames(), 4);
  // The run starts and stops (no tick between): the movie ends with the
  // run's stop, its last picture taken even before the screen showed it.
  form->B_stopClick();
  ASSERT_TRUE(form->Timer1->isActive());
  EXPECT_TRUE(form->Recording());
  form->StepWorld(5);
  form->B_stopClick();
  ASSERT_FALSE(form->Timer1->isActive());
  shown.push_back(ComposedPicture(form->World));
  EXPECT_FALSE(form->Recording());
  EXPECT_FALSE(form->B_recordMovie->isChecked());
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(folder.Names(), std::set<std::string>{"walk.mkv"});

  const TMovieFrames movie = DecodeMovie(chosenPath);
  ASSERT_EQ(movie.Error, "");
  EXPECT_EQ(movie.Width, 404);
  EXPECT_EQ(movie.Height, 404);
  EXPECT_DOUBLE_EQ(movie.FramesPerSecond, TForm1::kMovieRate);
  ASSERT_EQ(movie.Frames.size(), shown.size());
  for (size_t n = 0; n < shown.size(); ++n) EXPECT_TRUE(movie.Frames[n] == shown[n]) << "frame " << n;
}

TEST_F(RecordMovieTest, ClickedAgainItEndsWhileTheRunGoesOn) {
  Open();
  chosenPath = folder.File("walk.mp4");
  Click(form->B_stop);  // running
  Click(form->B_recordMovie);
  ASSERT_TRUE(form->Recording());
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->RecordedFrames() >= 3; }, 10 * kWaitMs));
  Click(form->B_recordMovie);
  EXPECT_FALSE(form->Recording());
  EXPECT_FALSE(form->B_recordMovie->isChecked());
  EXPECT_TRUE(form->Timer1->isActive());
  const int64_t frames = form->RecordedFrames();
  const TMovieFrames movie = DecodeMovie(chosenPath);
  ASSERT_EQ(movie.Error, "");
  EXPECT_EQ(static_cast<int64_t>(movie.Frames.size()), frames);
  // The run going on after it adds nothing.
  form->StepWorld(3);
  form->ShowWorldNow();
  EXPECT_EQ(DecodeMovie(chosenPath).Frames.size(), movie.Frames.size());
  Click(form->B_stop);
  EXPECT_TRUE(errors.empty());
}

TEST_F(RecordMovieTest, CancelledOrRefusedItRecordsNothing) {
  struct TCase {
    const char* name;
    std::string path;
    std::string error;  // empty: no error
  };
  const TCase cases[] = {
      {"the dialog cancelled", "", ""},
      {"a name of no movie", folder.File("walk.avi"),
       "The movie could not be recorded: " + folder.File("walk.avi") +
           ": not a movie name (the name ends in .mp4, .mkv or .webm)"},
      {"a missing folder", folder.File("no/walk.mp4"),
       "The movie could not be recorded: " + folder.File("no/walk.mp4") + ": No such file or directory"},
  };
  Open();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    chosenPath = c.path;
    Click(form->B_recordMovie);
    EXPECT_FALSE(form->Recording());
    EXPECT_FALSE(form->B_recordMovie->isChecked());
    EXPECT_EQ(errors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
    EXPECT_EQ(folder.Names(), std::set<std::string>{});
  }
}

TEST_F(RecordMovieTest, ClosingTheWindowCompletesTheMovie) {
  Open();
  chosenPath = folder.File("walk.webm");
  Click(form->B_recordMovie);
  StepAndShow();
  StepAndShow();
  // Under its temporary name until it is complete.
  EXPECT_EQ(folder.Names().count("walk.webm"), 0u);
  form.reset();
  const TMovieFrames movie = DecodeMovie(chosenPath);
  ASSERT_EQ(movie.Error, "");
  EXPECT_EQ(movie.Frames.size(), 3u);
  EXPECT_EQ(folder.Names(), std::set<std::string>{"walk.webm"});
}

// A signal while a movie is recorded ends the window's event loop with
// status 130 (as the window's main wires it), and the movie goes unfinished:
// the file it would have replaced stays as it was, and nothing else.
TEST_F(RecordMovieTest, ASignalEndsTheWindowAndKeepsTheFileTheMovieWouldReplace) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    TTestFolder movies;
    {
      const TInterruptScope interruptScope;
      Open();
      chosenPath = movies.File("walk.mp4");
      WriteWholeFile(chosenPath, "the earlier movie");
      const std::unique_ptr<QSocketNotifier> notice = EndOnSignal(*form);
      ASSERT_NE(notice, nullptr);
      Click(form->B_recordMovie);
      StepAndShow();
      StepAndShow();
      ASSERT_EQ(movies.Names().size(), 2u) << "the movie under its temporary name";
      raise(signal);
      // Should the signal not end the loop, this does, with another status.
      QTimer guard;
      guard.setSingleShot(true);
      QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
      guard.start(30000);
      EXPECT_EQ(QCoreApplication::exec(), 130);
      form.reset();
    }
    EXPECT_EQ(movies.Names(), std::set<std::string>{"walk.mp4"});
    EXPECT_EQ(ReadWholeFile(chosenPath), "the earlier movie");
  }
}

}  // namespace
