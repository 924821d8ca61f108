// Mathematical expressions of the expression patch: numbers, variables,
// + - * / %, comparisons (< <= > >= == !=), && || !, the conditional ?: and
// the functions sin cos tan asin acos atan atan2 sinh cosh tanh sqrt exp log
// log2 log10 abs floor ceil round trunc sign pow min max. Comparisons and
// logic answer 1 or 0. Variables are the names that are no function, in the
// order they first appear.
#pragma once

#include "platform/base/zuv_export.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zuv {

class ZUV_EXPORT QCMathExpression {
  public:
    // Longest expression text taken.
    static constexpr size_t kMaximumLength = 4096;

    // None with the reason in *error for a text that does not parse or is too long.
    static std::unique_ptr<QCMathExpression> parse(std::string_view text, std::string *error = nullptr);
    ~QCMathExpression();

    const std::vector<std::string> &variables() const { return variables_; }
    // The value with one number per variable, in the order of variables().
    double evaluate(const std::vector<double> &values) const;

    struct Node;

  private:
    QCMathExpression() = default;
    std::vector<std::string> variables_;
    std::unique_ptr<Node> root_;
};

} // namespace zuv
