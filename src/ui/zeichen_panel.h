#pragma once
#include <QFrame>
#include <QImage>
#include <functional>

// The drawing panel: a 2-pixel sunken edge around a 400 x 400 inside that
// shows the top-left pixels of the last picture handed to ShowPicture,
// unscaled.
class TZeichenPanel : public QFrame {
 public:
  explicit TZeichenPanel(QWidget* parent);

  void ShowPicture(const QImage& picture);
  void ClearPicture();
  const QImage& Picture() const { return picture_; }

  // Called on a double click with the left button.
  std::function<void()> DoubleClicked;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QImage picture_;
};
