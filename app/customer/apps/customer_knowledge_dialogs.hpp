#pragma once

// The knowledge page's two dialogs: one document to read or edit, and the public set.

#include "app/customer/records/customer_knowledge.hpp"
#include "platform/async/awaitable.hpp"

#include "engine/widgets/framework.hpp"

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace tarvik {

/// The sentence shown for a failed knowledge call: the refusal's own for a
/// `CustomerKnowledgeException`, else the general one.
std::string customerKnowledgeFailureMessage(std::exception_ptr failure);

/// Saves the typed summary and content; throws on failure.
using CustomerKnowledgeSave = std::function<awaitable<void>(std::string summary, std::string content)>;
/// Publishes exactly the given documents (none withdraws all); throws on failure.
using CustomerKnowledgePublish = std::function<awaitable<void>(std::vector<std::string> documentIds)>;

/// Shows `document` in a modal dialog, editable when `canWrite`; `review` adds the note to
/// compare it with the current app. A failed save keeps the dialog open with the typed text
/// and the error. Completes when the dialog has closed. Key "knowledge.dialog".
awaitable<void> showCustomerKnowledgeDocumentDialog(engine::BuildContext& context, CustomerKnowledgeDocument document,
                                                    bool review, bool canWrite, CustomerKnowledgeSave save);

/// Lets the user choose the public documents of `knowledge`, starting from the published
/// ones. The staff guide can never be chosen, an empty document only unchosen. Completes
/// when the dialog has closed. Keys "knowledge.publish-dialog", "knowledge.publish." + id,
/// "knowledge.publish.confirm".
awaitable<void> showCustomerKnowledgePublishDialog(engine::BuildContext& context, CustomerKnowledge knowledge,
                                                   CustomerKnowledgePublish publish);

}  // namespace tarvik
