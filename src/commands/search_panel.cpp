#include "commands/search_panel.h"

#include "file/search_text.h"
#include "store/memtable.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

namespace tessary::commands {

TSearchPanel::TSearchPanel(store::TqelMemTable &table, QWidget *parent)
    : QWidget(parent)
    , m_table(table)
{
    setObjectName(QStringLiteral("pnlSearch"));
    setFixedHeight(26);
    cxImage1 = new QLabel(this);
    cxImage1->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(16, 16));
    cxImage1->setEnabled(false);
    cxImage1->setGeometry(7, 2, 16, 16);
    cxLabel1 = new QLabel(QStringLiteral("Find:"), this);
    cxLabel1->move(28, 5);
    edtSearch = new QLineEdit(this);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setAccessibleName(QStringLiteral("Find"));
    edtSearch->setGeometry(58, 2, 121, 21);
    edtSearch->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid red; }"));
    cxLabel1->setBuddy(edtSearch);
    cxLabel2 = new QLabel(QStringLiteral("Look In:"), this);
    cxLabel2->move(192, 5);
    comboSearch = new QComboBox(this);
    comboSearch->setObjectName(QStringLiteral("comboSearch"));
    comboSearch->setAccessibleName(QStringLiteral("Look In"));
    comboSearch->addItems({QStringLiteral("Card Names"), QStringLiteral("Card Contents")});
    comboSearch->setGeometry(239, 2, 121, 21);
    cxLabel2->setBuddy(comboSearch);
    setTabOrder(edtSearch, comboSearch);
    connect(edtSearch, &QLineEdit::textChanged, this, [this] {
        if (guard) {
            guard([this] {
                edtSearchPropertiesChange();
            });
        } else {
            edtSearchPropertiesChange();
        }
    });
}

void TSearchPanel::edtSearchPropertiesChange()
{
    const QString text = edtSearch->text();
    if (text.isEmpty()) {
        m_table.SetFiltered(false);
    } else {
        const bool byName = comboSearch->currentText() == QStringLiteral("Card Names");
        m_table.SetFilter(file::SearchFilterText(
            text.toUtf8().toStdString(),
            byName ? file::SearchField::Names : file::SearchField::Contents));
        m_table.SetFiltered(true);
    }
    if (UpdateCommandStates) {
        UpdateCommandStates();
    }
}

void TSearchPanel::btnFindClick()
{
    edtSearch->setFocus(Qt::ShortcutFocusReason);
    edtSearch->selectAll();
}

void TSearchPanel::ClearSearch()
{
    edtSearch->setText(QString());
}

}  // namespace tessary::commands
