#include "account/KeychainInteractionGate.h"

#include "platform/Log.h"
#include "storage-helper/StorageReply.h"

std::int32_t KeychainInteractionGate::perform(const Operation &operation)
{
    const std::int32_t status = operation(false);
    if (status == KeychainStatus::success || status == KeychainStatus::itemNotFound)
        return status;
    HKW_ERROR("ProtectedStorage") << "Silent protected operation failed:" << status;
    const bool userCanMend = status == KeychainStatus::interactionRequired
        || status == KeychainStatus::interactionNotAllowed || status == KeychainStatus::authFailed;
    if (userCanMend && mayPrompt) {
        mayPrompt = false;
        return operation(true);
    }
    return status;
}
