/*
 * Asks the user to confirm removing a folder's link, then removes it on the server and clears its
 * id in the local store. Accepting looks up the folder's guid, waits for the request through
 * runRequest, and only then touches the store again. The store is held weakly and locked anew for
 * each use, since it can disappear during the wait.
 */
#include "widgets/sharingtools/MakePrivateConfirmationDialog.h"

#include "app/common/BrandingInterface.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/utils/PathUtils.h"
#include "components/utils/LocalizableStrings.h"
#include "components/utils/UiText.h"
#include "core/coreUtils/CoreUtils.h"

#include <easylogging++.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

MakePrivateConfirmationDialog::MakePrivateConfirmationDialog(
    const QString &folderPath, std::weak_ptr<KVX::CoreUtils> coreUtils, const BrandingInterface *brand,
    ClientConfig &config,
    std::unique_ptr<Corvane::OVMediaRequestManager> requestManager, QWidget *parent)
    : RequestDialog(brand, &config, std::move(requestManager), parent)
    , m_folderPath(folderPath)
    , m_coreUtils(std::move(coreUtils))
{
    setObjectName("MakePrivateConfirmationDialog");
    resize(289, 108);
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout();
    auto *widget = new QWidget(this);
    widget->setObjectName("widget");
    auto *inner = new QHBoxLayout(widget);
    m_iconLabel = new QLabel(widget);
    m_iconLabel->setObjectName("m_iconLabel");
    m_iconLabel->setFixedSize(64, 64);
    m_iconLabel->setScaledContents(true);
    m_descLabel = new QLabel(widget);
    m_descLabel->setObjectName("m_descLabel");
    m_descLabel->setWordWrap(true);
    inner->addWidget(m_iconLabel);
    inner->addWidget(m_descLabel);
    row->addWidget(widget);
    layout->addLayout(row);
    m_buttonBox = new QDialogButtonBox(this);
    m_buttonBox->setObjectName("m_buttonBox");
    layout->addWidget(m_buttonBox);

    // With no brand the title starts at the separator and the icon stays empty.
    setWindowTitle((brand ? brand->getAppName() : QString()) + " - " + uiText(LocalizableStrings::MAKE_PRIVATE_TITLE, brand));
    if (brand)
        m_iconLabel->setPixmap(brandPicture(brand->getAppIconPicture()));
    // The folder name is put in after uiText has run, so uiText never processes it; "/a/Shared"
    // shows as "Shared".
    m_descLabel->setText(uiText(LocalizableStrings::MAKE_PRIVATE_DESC, brand).replace("{itemName}", QDir(folderPath).dirName()));
    addAcceptRoleButton(m_buttonBox, uiText(LocalizableStrings::MAKE_PRIVATE_REMOVE, brand));
    addRejectRoleButton(m_buttonBox, uiText(LocalizableStrings::MAKE_PRIVATE_CANCEL, brand));
    // Runs after the texts and buttons are set, so the size fits them instead of the initial 289
    // by 108.
    adjustSize();
}

MakePrivateConfirmationDialog::~MakePrivateConfirmationDialog() = default;

void MakePrivateConfirmationDialog::acceptButtonPressed()
{
    LOG(INFO) << "User confirmed make private operation";
    // "/a/Shared/" is the folder "/a/Shared": its record must be found, or the link would stay
    // while the user is told it is gone.
    std::string path = PathUtils::removeTrailingSlashes(m_folderPath.toUtf8().toStdString());
    // If stripping the slashes leaves nothing, the path is used as it was given.
    if (path.empty())
        path = m_folderPath.toUtf8().toStdString();
    // The pool task gets values only: a logout during the wait frees the item store.
    std::string guid;
    // The lock ends with this statement, so the dialog does not keep the store alive during the
    // wait. If the store is already gone, guid stays empty and the request reports success without
    // calling the server.
    if (const std::shared_ptr<KVX::CoreUtils> coreUtils = m_coreUtils.lock())
        guid = coreUtils->getItemGuid(path);
    m_busy = true;
    const std::optional<Corvane::OVRequestStatus> answer = runRequest(
        uiText(LocalizableStrings::MAKE_PRIVATE_WAIT, m_brand),
        [guid](Corvane::OVMediaRequestManager &manager) {
            // A folder the store does not know has no link to remove.
            return guid.empty() ? Corvane::Success : manager.deleteFolderLink(guid);
        });
    // Cleared before waitEnded is emitted on either path, so listeners find the wait over.
    m_busy = false;
    // No answer means there is no status to act on: the dialog is neither accepted nor shown an
    // error.
    if (!answer) {
        emit waitEnded();
        return;
    }
    const Corvane::OVRequestStatus status = *answer;
    if (status == Corvane::Success && !guid.empty()) {
        const std::shared_ptr<KVX::CoreUtils> coreUtils = m_coreUtils.lock();
        // -1 marks the folder as having no link. A failure here is only logged, because the server
        // has already removed the link and the user is still told of success.
        if (!coreUtils || !coreUtils->updateFolderLinkId(path, -1))
            LOG(ERROR) << "Error while updating link id in store";
    }
    if (status != Corvane::Success) {
        handleRequestErrorResult(status);
    } else {
        // Listeners get the path as the dialog received it, with any trailing slash, not the
        // stripped one used for the store.
        emit deleteFolderLinkSuccess(m_folderPath);
        accept();
    }
    // Comes last, after the result has been handled, because a listener may dispose of the
    // dialog's owner in response.
    emit waitEnded();
}

void MakePrivateConfirmationDialog::cancelButtonPressed()
{
    LOG(INFO) << "User cancelled Make private operation";
    reject();
}
