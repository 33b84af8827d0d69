/*
 * Lets the user choose which folders are synchronised and reports the choice once it is confirmed.
 * setup takes the folder lists and builds a tree model from them; the model's changes decide
 * whether OK can be pressed. Pressing OK closes the dialog first and then runs applyChanges, which
 * may have to ask about a running refresh. Only after that are the model's lists copied to where
 * the getters read them and syncFoldersChanged emitted. The dialog therefore works on three sets:
 * the lists as given, the model's edits and the applied result.
 */
#include "widgets/selectiveSync/SelectiveSyncDialog.h"

#include "app/common/BrandingInterface.h"
#include "components/utils/Containers.h"
#include "components/utils/LocalizableStrings.h"
#include "components/utils/RefreshState.h"
#include "components/utils/UiText.h"
#include "widgets/dialogs/CancelRefreshWaitableDialog.h"
#include "widgets/selectiveSync/SelectiveSyncModel.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

QStringList toList(const std::vector<std::string> &paths)
{
    QStringList list;
    list.reserve(int(paths.size()));
    for (const std::string &path : paths)
        list.append(QString::fromStdString(path));
    return list;
}

std::vector<std::string> toVector(const QStringList &list)
{
    std::vector<std::string> paths;
    paths.reserve(list.size());
    for (const QString &path : list)
        paths.push_back(path.toStdString());
    return paths;
}

} // namespace

SelectiveSyncDialog::SelectiveSyncDialog(const BrandingInterface *brand, const RefreshState &refreshState,
                                         QWidget *parent)
    : QDialog(parent)
    , m_form(new Form)
    , m_brand(brand)
    , m_refreshState(refreshState)
{
    setObjectName("SelectiveSyncDialog");
    resize(465, 420);
    m_form->verticalLayout = new QVBoxLayout(this);
    m_form->verticalLayout->setObjectName("verticalLayout");
    m_form->m_descriptionLabel = new QLabel(this);
    m_form->m_descriptionLabel->setObjectName("m_descriptionLabel");
    m_form->m_foldersTreeView = new QTreeView(this);
    m_form->m_foldersTreeView->setObjectName("m_foldersTreeView");
    m_form->m_foldersTreeView->setSelectionMode(QAbstractItemView::NoSelection);
    // Names are not shortened; together with the column sized to its contents in setup, long ones
    // stay readable by scrolling.
    m_form->m_foldersTreeView->setTextElideMode(Qt::ElideNone);
    m_form->m_foldersTreeView->setSortingEnabled(false);
    m_form->m_foldersTreeView->setHeaderHidden(true);
    m_form->m_foldersTreeView->header()->setStretchLastSection(false);
    m_form->m_buttonBox = new QDialogButtonBox(Qt::Horizontal, this);
    m_form->m_buttonBox->setObjectName("m_buttonBox");
    m_form->verticalLayout->addWidget(m_form->m_descriptionLabel);
    m_form->verticalLayout->addWidget(m_form->m_foldersTreeView);
    m_form->verticalLayout->addWidget(m_form->m_buttonBox);
    connect(m_form->m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_form->m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    setWindowFlags((windowFlags() & ~(Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint))
                   | Qt::CustomizeWindowHint);
    if (m_brand)
        setWindowIcon(brandPicture(m_brand->getAppIconPicture()));
    // Named before they join the box, which polishes them: the style rules select them by name.
    m_okButton = new QPushButton(this);
    m_okButton->setObjectName("m_okButton");
    m_form->m_buttonBox->addButton(m_okButton, QDialogButtonBox::AcceptRole);
    m_cancelButton = new QPushButton(this);
    m_cancelButton->setObjectName("m_cancelButton");
    m_form->m_buttonBox->addButton(m_cancelButton, QDialogButtonBox::RejectRole);
    translateUI();
    // After accept(): the dialog is closed when the change is applied.
    connect(m_form->m_buttonBox, &QDialogButtonBox::accepted, this, &SelectiveSyncDialog::applyChanges);
    // A view does not take ownership of its delegate, so the dialog is its parent and frees it.
    m_form->m_foldersTreeView->setItemDelegate(new SelectiveSyncItemDelegate(this));
}

// The view lets go of the model before the model is deleted. The widgets were created with the
// dialog as parent, so they are freed with it and not here.
SelectiveSyncDialog::~SelectiveSyncDialog()
{
    m_form->m_foldersTreeView->setModel(nullptr);
    delete m_model;
    delete m_form;
}

void SelectiveSyncDialog::translateUI()
{
    setWindowTitle(QObject::tr(LocalizableStrings::SELSYNC_DIALOG_TITLE));
    m_form->m_descriptionLabel->setText(QObject::tr(LocalizableStrings::SELSYNC_DIALOG_DESC));
    m_okButton->setText(QObject::tr(LocalizableStrings::OK_));
    m_cancelButton->setText(QObject::tr(LocalizableStrings::CANCEL));
}

// Can be called again for a new set of folders. The given lists are kept as the baseline for
// changed(), and the result lists start out equal to them, so the getters return the input until a
// change is applied.
void SelectiveSyncDialog::setup(const std::string &rootPath, const std::vector<std::string> &enabled,
                                const std::vector<std::string> &disabled, const std::vector<std::string> &invalid)
{
    m_enabledGiven = toList(enabled);
    m_disabledGiven = toList(disabled);
    m_invalidGiven = toList(invalid);
    m_enabled = m_enabledGiven;
    m_disabled = m_disabledGiven;
    m_invalid = m_invalidGiven;

    // QAbstractItemView::setModel creates a new selection model and leaves the old one to the
    // caller, so it is remembered here and deleted below. On the first call both old pointers can
    // be null, and deleting null does nothing.
    QItemSelectionModel *oldSelection = m_form->m_foldersTreeView->selectionModel();
    SelectiveSyncModel *oldModel = m_model;
    m_model = new SelectiveSyncModel(QString::fromStdString(rootPath), m_enabledGiven, m_disabledGiven,
                                     m_invalidGiven);
    m_form->m_foldersTreeView->setModel(m_model);
    // Deleted only after the view has switched to the new model, so the view never points to a
    // deleted one. Its connection to changed() goes with it.
    delete oldModel;
    m_form->m_foldersTreeView->header()->setStretchLastSection(false);
    // Column 0 exists only once a model is set, so this cannot move to the constructor.
    m_form->m_foldersTreeView->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    delete oldSelection;
    enableOkButton(false);
    connect(m_model, &SelectiveSyncModel::changed, this, &SelectiveSyncDialog::changed);
}

SelectiveSyncModel *SelectiveSyncDialog::model() const
{
    return qobject_cast<SelectiveSyncModel *>(m_form->m_foldersTreeView->model());
}

// Returns the applied list, not the edits still in the model.
std::vector<std::string> SelectiveSyncDialog::getEnabledDirList() const
{
    return toVector(m_enabled);
}

std::vector<std::string> SelectiveSyncDialog::getDisabledDirList() const
{
    return toVector(m_disabled);
}

std::vector<std::string> SelectiveSyncDialog::getInvalidDirList() const
{
    return toVector(m_invalid);
}

void SelectiveSyncDialog::enableOkButton(bool enable)
{
    m_okButton->setEnabled(enable);
}

// Enables OK only while the model differs from the given lists. If "a" was given as disabled and
// the user enables it, the lists differ and OK becomes active; once the model reports the given
// lists again, OK is switched off.
void SelectiveSyncDialog::changed()
{
    SelectiveSyncModel *current = model();
    if (!current) {
        enableOkButton(true);
        return;
    }
    enableOkButton(!(Containers::equal(m_disabledGiven, current->getDisabledDirList())
                     && Containers::equal(m_enabledGiven, current->getEnabledDirList())));
}

// Runs after accept() has closed the dialog. If the user does not agree to stop a running refresh,
// the dialog is shown again with the edits still in the model, and nothing is applied.
void SelectiveSyncDialog::applyChanges()
{
    if (!allowIfRefresh()) {
        show();
        return;
    }
    if (SelectiveSyncModel *current = model()) {
        // Copied before the signal, so a slot that calls the getters sees the new lists. The
        // invalid list stays as setup left it.
        m_disabled = current->getDisabledDirList();
        m_enabled = current->getEnabledDirList();
    }
    emit syncFoldersChanged();
}

// True at once when no refresh is running. Otherwise a modal question decides, and its cancel
// request is passed on through this dialog's own signal.
bool SelectiveSyncDialog::allowIfRefresh()
{
    if (!m_refreshState.isRefreshRunning())
        return true;
    hide();
    // The question gets this dialog's parent as its own, because this dialog is hidden while it is
    // open.
    CancelRefreshWaitableDialog question(*m_brand, QObject::tr(LocalizableStrings::SETTINGS_CANCEL_RUNNING_UPDATE),
                                         m_refreshState, parentWidget());
    connect(&question, &CancelRefreshWaitableDialog::refreshCancelRequest, this,
            &SelectiveSyncDialog::refreshCancelRequest);
    question.exec();
    return question.isAccepted();
}
