#pragma once

#include "install_helper/recovery/persistent_transaction_record.hpp"
#include "install_helper/runtime/wire_protocol.hpp"

#include <functional>
#include <string_view>

namespace ferrow::recovery {

class WindowsPersistentTransactionStore;
using runtime::internal::NativeInstallResultV1;
using runtime::internal::NativeInstallTransactionStatusV1;

/// The status of a completed or rolled-back transaction: its state, and its state again as
/// the result unless the relaunch was left undone or failed ("relaunchFailure").
NativeInstallTransactionStatusV1 terminalStatusFromRecord(const PersistentTransactionRecord& record);

/// The status a recovery attempt's result stands for.
NativeInstallTransactionStatusV1 statusFromCoordinatedAttempt(const NativeInstallResultV1& result);

/// What the application is told of one transaction. Never changes the record (loading the
/// durable journal may settle a leftover journal candidate). An unknown transaction is
/// "helperUnavailable"; anything unreadable, or a caller `verifyCaller` refuses, is
/// "journalCorrupt"; both with state "manualActionRequired" and the zero digest. Only a
/// malformed id raises.
NativeInstallTransactionStatusV1 queryTransactionStatus(
    const WindowsPersistentTransactionStore& store, std::string_view transactionId,
    const std::function<void(const PersistentTransactionRecord&)>& verifyCaller);

}  // namespace ferrow::recovery
