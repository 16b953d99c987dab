#include "quorvane_m/config/tree_request.h"

#include "quorvanem/common/async.h"

namespace config {

namespace {
QCoro::Task<> settle(QCoro::Task<bridge::TreeNode> read,
                     std::shared_ptr<bridge::detail::Completion<bridge::TreeNode>> result,
                     std::shared_ptr<std::optional<bridge::TreeNode>> kept)
{
    std::optional<bridge::TreeNode> tree;
    try {
        tree = co_await std::move(read);
    } catch (...) {
        result->fail(std::current_exception());
        co_return;
    }
    *kept = *tree;
    result->complete(std::move(*tree));
}

QCoro::Task<bridge::TreeNode>
awaitTree(std::shared_ptr<bridge::detail::Completion<bridge::TreeNode>> result)
{
    co_return co_await result->wait();
}
} // namespace

std::shared_ptr<TreeRequest> TreeRequest::start(QCoro::Task<bridge::TreeNode> read)
{
    std::shared_ptr<TreeRequest> request(new TreeRequest());
    // settle() ends every outcome in the result itself.
    common::runDetached(settle(std::move(read), request->m_result, request->m_tree), {});
    return request;
}

QCoro::Task<bridge::TreeNode> TreeRequest::wait() const
{
    return awaitTree(m_result);
}

} // namespace config
