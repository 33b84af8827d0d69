/*
 * Lays out a centred picture, bold title and wrapped description in one column, fixed at
 * construction.
 */
#include "widgets/wizards/WelcomeWizardPage.h"

#include <QLabel>
#include <QVBoxLayout>

WelcomeWizardPage::WelcomeWizardPage(const QString &title, const QString &description, const QPixmap &picture,
                                     QWidget *parent)
    : QWidget(parent)
{
    setObjectName("WelcomeWizardPage");
    resize(350, 179);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->setContentsMargins(10, 0, 10, 0);
    // Each label has the page as its parent, which deletes it.
    m_imgLabel = new QLabel(this);
    m_imgLabel->setObjectName("m_imgLabel");
    m_imgLabel->setAlignment(Qt::AlignCenter);
    m_imgLabel->setPixmap(picture);
    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName("m_titleLabel");
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setWordWrap(true);
    // QLabel detects the tags and renders the title as rich text.
    m_titleLabel->setText("<b>" + title + "</b>");
    m_descLabel = new QLabel(this);
    m_descLabel->setObjectName("m_descLabel");
    m_descLabel->setAlignment(Qt::AlignCenter);
    m_descLabel->setWordWrap(true);
    m_descLabel->setText(description);
    layout->addWidget(m_imgLabel);
    // Shares the spare height with the spacer at the bottom, so the picture stays at the top and
    // the texts sit between the two gaps.
    layout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_descLabel);
    layout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
}
