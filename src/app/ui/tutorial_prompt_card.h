// The card offering the tutorial to a new user: watch it, say it is not needed, or close. The two
// buttons share a row while both labels fit, else they stack with "Yes, Show me" on top.
#pragma once

#include <QWidget>

#include <functional>

class QBoxLayout;

namespace tavrin {

class PrimaryButton;

class TutorialPromptCard : public QWidget {
  Q_OBJECT
public:
  struct Callbacks {
    std::function<void()> onWatch;   // "Yes, Show me"
    std::function<void()> onDismiss; // "I know how to use Tavrin"
    std::function<void()> onClose;   // the close button
  };
  explicit TutorialPromptCard(Callbacks callbacks, QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  QBoxLayout *m_buttons;
  PrimaryButton *m_dismiss;
  PrimaryButton *m_watch;
};

} // namespace tavrin
