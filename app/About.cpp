/*
 * A modal About dialog: a read-only text area above a right-aligned Close button. Translate fills
 * both from the translation table, the version constant and the compiler's build date and time.
 */
#include "app/About.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "translation/ui/uitranslator.h"
#include "update/Autoupdate.h"

TfrmAbout::TfrmAbout(QWidget* owner) : QDialog(owner) {
  setObjectName("frmAbout");
  setModal(true);
  memoAbout = new QPlainTextEdit(this);
  memoAbout->setObjectName("memoAbout");
  memoAbout->setReadOnly(true);
  memoAbout->setMinimumSize(420, 300);
  btnClose = new QPushButton(this);
  btnClose->setObjectName("btnClose");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(memoAbout);
  layout->addLayout(buttons);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
  // The texts are filled once here so the dialog is not blank. miAboutClick calls Translate again,
  // so a language chosen later also shows up.
  Translate();
}

void TfrmAbout::Translate() {
  using pxb::ui::Text;
  setWindowTitle(Text(152));
  btnClose->setText(Text(140));
  // __DATE__ has the form "Nov  1 2011" and __TIME__ "13:09:44".
  QStringList lines{
      "Pixbrook",
      "",
      Text(38) + kPixbrookVersion,
      Text(39) + __DATE__ + Text(40) + __TIME__,
      "",
      "The Pixbrook developers",
      "https://pixbrook.example/",
      "",
      Text(148),
      "",
      Text(149),
      "",
      Text(150),
  };
  // Joining with '\n' turns the empty entries into blank lines between the blocks.
  memoAbout->setPlainText(lines.join('\n'));
  pxb::ui::ApplyLanguageDirection(this);
}
