// The card offering the tutorial to a new user: watch it, say it is not needed, or close.
#pragma once

#include <QWidget>

#include <functional>

namespace tavrin {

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
};

} // namespace tavrin
