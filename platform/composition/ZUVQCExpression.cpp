/*
 * Turns the text of an arithmetic expression into a tree of nodes and computes its value from a
 * list of numbers. QCMathExpression::parse checks the length and runs a Parser, whose methods
 * descend from the loosest operator, ?:, to the tightest, the signs and single values; parentheses
 * and function arguments start again at the top. The parser writes variable names straight into
 * the expression's own list, and a variable node keeps its index there. A null node means failure
 * throughout the parser, and the first reason recorded reaches the caller. evaluate walks the
 * finished tree without changing it, so one parse serves repeated evaluations.
 */
#include "platform/composition/ZUVQCExpression.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>

namespace zuv {

// One step of the calculation. Number reads number, Variable reads variable, and the other kinds
// read op and operands. Operands stand in source order, so a Conditional holds the condition, the
// value for true and the value for false.
struct QCMathExpression::Node {
    enum class Kind { Number, Variable, Unary, Binary, Conditional, Call };
    // Number is the default, which is why the parser sets no kind on nodes for literals and PI.
    Kind kind = Kind::Number;
    double number = 0;
    // Index into the expression's variable list, and so into the values given to evaluate.
    size_t variable = 0;
    std::string op; // operator or function name
    std::vector<std::unique_ptr<Node>> operands;
};

namespace {

using Node = QCMathExpression::Node;
using NodePtr = std::unique_ptr<Node>;

// Nesting beyond this is refused, so that deep input cannot exhaust the stack.
constexpr int kMaximumDepth = 200;

using Function1 = double (*)(double);
// Functions of one argument, built on first use. A name in this table makes the parser expect
// exactly one argument, and evaluateNode looks the name up again without testing the result, so
// both must go on using the same table. sign answers 0 for zero and also for NaN, since both of
// its comparisons fail.
const std::map<std::string, Function1, std::less<>> &unaryFunctions() {
    static const std::map<std::string, Function1, std::less<>> functions{
        {"sin", [](double x) { return std::sin(x); }},     {"cos", [](double x) { return std::cos(x); }},
        {"tan", [](double x) { return std::tan(x); }},     {"asin", [](double x) { return std::asin(x); }},
        {"acos", [](double x) { return std::acos(x); }},   {"atan", [](double x) { return std::atan(x); }},
        {"sinh", [](double x) { return std::sinh(x); }},   {"cosh", [](double x) { return std::cosh(x); }},
        {"tanh", [](double x) { return std::tanh(x); }},   {"sqrt", [](double x) { return std::sqrt(x); }},
        {"exp", [](double x) { return std::exp(x); }},     {"log", [](double x) { return std::log(x); }},
        {"log2", [](double x) { return std::log2(x); }},   {"log10", [](double x) { return std::log10(x); }},
        {"abs", [](double x) { return std::fabs(x); }},    {"floor", [](double x) { return std::floor(x); }},
        {"ceil", [](double x) { return std::ceil(x); }},   {"round", [](double x) { return std::round(x); }},
        {"trunc", [](double x) { return std::trunc(x); }},
        {"sign", [](double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }},
    };
    return functions;
}

// Functions of two arguments. A name added here also needs its own branch in evaluateNode, where
// whatever is not pow, min or max is computed as atan2.
bool isBinaryFunction(std::string_view name) { return name == "pow" || name == "min" || name == "max" || name == "atan2"; }

// Recursive descent over text_, with pos_ as the next unread byte. pos_ stays at or below the text
// size, which the substr calls rely on, as substr throws for a start beyond the end. The text and
// the variable list are borrowed and must outlive the parser.
class Parser {
  public:
    Parser(std::string_view text, std::vector<std::string> &variables) : text_(text), variables_(variables) {}

    NodePtr parseAll() {
        NodePtr node = conditional(0);
        skipSpace();
        // A complete expression may still leave text behind: "1 2" parses the 1, skips the space
        // and reports unexpected text at 2, a byte offset counted from zero.
        if (node && pos_ != text_.size()) return fail("unexpected text at " + std::to_string(pos_));
        return node;
    }
    std::string error;

  private:
    NodePtr fail(const std::string &why) {
        // The first reason is kept, because it lies closest to the place where parsing stopped.
        if (error.empty()) error = why;
        return nullptr;
    }
    void skipSpace() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }
    // Consumes the token if it comes next after spaces. On a mismatch the token stays unread, so
    // callers can go on to try something else.
    bool take(std::string_view token) {
        skipSpace();
        if (text_.substr(pos_, token.size()) != token) return false;
        pos_ += token.size();
        return true;
    }
    static NodePtr make(Node::Kind kind, std::string op, NodePtr a, NodePtr b = nullptr, NodePtr c = nullptr) {
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->op = std::move(op);
        node->operands.push_back(std::move(a));
        // Absent operands are left out rather than stored as null. evaluateNode depends on this
        // when it tells one-argument calls from two-argument calls by the operand count.
        if (b) node->operands.push_back(std::move(b));
        if (c) node->operands.push_back(std::move(c));
        return node;
    }

    // Both branches recurse into this method, so ?: groups to the right: a ? b : c ? d : e reads
    // as a ? b : (c ? d : e). Each pair of parentheses adds 3 to the depth (here, unary, primary),
    // so 66 nested pairs reach depth 198 and pass, while the 67th arrives with 201 and is refused.
    NodePtr conditional(int depth) {
        if (depth > kMaximumDepth) return fail("expression nested too deeply");
        NodePtr condition = logicalOr(depth + 1);
        if (!condition) return nullptr;
        if (!take("?")) return condition;
        NodePtr yes = conditional(depth + 1);
        if (!yes) return nullptr;
        if (!take(":")) return fail("missing ':'");
        NodePtr no = conditional(depth + 1);
        if (!no) return nullptr;
        return make(Node::Kind::Conditional, "?", std::move(condition), std::move(yes), std::move(no));
    }

    // One level of left-associative binary operators.
    template <typename Next>
    NodePtr binary(int depth, std::initializer_list<std::string_view> ops, Next next) {
        // Operands come from next, the tighter level, and each match wraps the tree built so far
        // as the left operand: 8-3-2 becomes (8-3)-2 = 3. The depth is passed on unchanged, since
        // a long chain is handled by this loop and not by recursion.
        NodePtr left = next(depth);
        while (left) {
            std::string_view matched;
            for (std::string_view op : ops) {
                skipSpace();
                // "<" must not take the "<" of "<=", "=" alone is no operator.
                if (text_.substr(pos_, op.size()) == op &&
                    !(op.size() == 1 && (op == "<" || op == ">") && text_.substr(pos_ + 1, 1) == "=")) {
                    matched = op;
                    break;
                }
            }
            // No operator of this level follows, so the looser level that called gets its turn at
            // the same position.
            if (matched.empty()) break;
            pos_ += matched.size();
            NodePtr right = next(depth);
            if (!right) return nullptr;
            left = make(Node::Kind::Binary, std::string(matched), std::move(left), std::move(right));
        }
        return left;
    }

    // The chain from here to multiplicative sets the precedence, loosest first. In a || b && c < d
    // + 1 the sum is grouped first, then the comparison, then && and at last ||.
    NodePtr logicalOr(int d) { return binary(d, {"||"}, [this](int x) { return logicalAnd(x); }); }
    NodePtr logicalAnd(int d) { return binary(d, {"&&"}, [this](int x) { return equality(x); }); }
    NodePtr equality(int d) { return binary(d, {"==", "!="}, [this](int x) { return relational(x); }); }
    NodePtr relational(int d) { return binary(d, {"<=", ">=", "<", ">"}, [this](int x) { return additive(x); }); }
    NodePtr additive(int d) { return binary(d, {"+", "-"}, [this](int x) { return multiplicative(x); }); }
    NodePtr multiplicative(int d) { return binary(d, {"*", "/", "%"}, [this](int x) { return unary(x); }); }

    // Signs and ! bind tighter than the binary operators, so !a == b means (!a) == b. They may be
    // stacked, as in --x, and each one adds to the depth because it recurses.
    NodePtr unary(int depth) {
        if (depth > kMaximumDepth) return fail("expression nested too deeply");
        skipSpace();
        for (std::string_view op : {"-", "+", "!"}) {
            // A "!" that begins "!=" is not taken as a negation. Where an operand should start, it
            // goes on to primary, which reports the unexpected character.
            if (text_.substr(pos_, 1) == op && text_.substr(pos_, 2) != "!=") {
                ++pos_;
                NodePtr operand = unary(depth + 1);
                if (!operand) return nullptr;
                return make(Node::Kind::Unary, std::string(op), std::move(operand));
            }
        }
        return primary(depth + 1);
    }

    NodePtr primary(int depth) {
        skipSpace();
        // Empty text, "2+" and "(" all end here.
        if (pos_ >= text_.size()) return fail("unexpected end");
        const char c = text_[pos_];
        if (c == '(') {
            ++pos_;
            NodePtr inner = conditional(depth + 1);
            if (!inner) return nullptr;
            if (!take(")")) return fail("missing ')'");
            return inner;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            // The scan takes digits and dots loosely and leaves the judgement to strtod, which
            // must consume the whole piece: "1.2.3" is collected in full and refused, as is a lone
            // ".".
            size_t end = pos_;
            auto digitsAt = [&](size_t at) { return at < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at])); };
            while (digitsAt(end) || (end < text_.size() && text_[end] == '.')) ++end;
            if (end < text_.size() && (text_[end] == 'e' || text_[end] == 'E')) {
                size_t exponent = end + 1;
                if (exponent < text_.size() && (text_[exponent] == '+' || text_[exponent] == '-')) ++exponent;
                // The exponent counts only if a digit follows. In "2e" the number ends after the
                // 2, and the e is left as unexpected text.
                if (digitsAt(exponent)) {
                    end = exponent;
                    while (digitsAt(end)) ++end;
                }
            }
            // strtod needs a terminated string, which a string_view does not promise, hence the
            // copy.
            const std::string digits(text_.substr(pos_, end - pos_));
            char *stop = nullptr;
            const double value = std::strtod(digits.c_str(), &stop);
            if (stop != digits.c_str() + digits.size()) return fail("bad number " + digits.substr(0, 40));
            pos_ = end;
            auto node = std::make_unique<Node>();
            node->number = value;
            return node;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            const size_t start = pos_;
            while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
                ++pos_;
            std::string name(text_.substr(start, pos_ - start));
            // Function names are reserved: sin without a parenthesis is an error, not a variable.
            // Names are case sensitive, so PI is the constant while pi is an ordinary variable.
            const bool unaryFunction = unaryFunctions().count(name) != 0;
            if (unaryFunction || isBinaryFunction(name)) {
                if (!take("(")) return fail("missing '(' after " + name);
                NodePtr first = conditional(depth + 1);
                if (!first) return nullptr;
                NodePtr second;
                if (!unaryFunction) {
                    if (!take(",")) return fail("missing ',' in " + name);
                    second = conditional(depth + 1);
                    if (!second) return nullptr;
                }
                if (!take(")")) return fail("missing ')' after " + name);
                // For a one-argument function second is still null here, and make leaves it out.
                return make(Node::Kind::Call, name, std::move(first), std::move(second));
            }
            if (name == "PI") {
                auto node = std::make_unique<Node>();
                node->number = M_PI;
                return node;
            }
            auto node = std::make_unique<Node>();
            node->kind = Node::Kind::Variable;
            // A repeated name gets the index of its first appearance: a*b+a lists a and b, and its
            // variable nodes hold 0, 1 and 0.
            size_t index = 0;
            while (index < variables_.size() && variables_[index] != name) ++index;
            if (index == variables_.size()) variables_.push_back(name);
            node->variable = index;
            return node;
        }
        return fail(std::string("unexpected '") + c + "'");
    }

    std::string_view text_;
    std::vector<std::string> &variables_;
    size_t pos_ = 0;
};

// Computes a node by recursion, calling operand(i) only where the value is needed. A truth test is
// a comparison with 0, so NaN counts as true.
double evaluateNode(const Node &node, const std::vector<double> &values) {
    auto operand = [&](size_t i) { return evaluateNode(*node.operands[i], values); };
    switch (node.kind) {
    case Node::Kind::Number: return node.number;
    // A list of values that is too short is allowed; variables without a value read as 0.
    case Node::Kind::Variable: return node.variable < values.size() ? values[node.variable] : 0.0;
    case Node::Kind::Unary:
        if (node.op == "-") return -operand(0);
        if (node.op == "!") return operand(0) == 0 ? 1.0 : 0.0;
        return operand(0);
    // Only the chosen branch is evaluated.
    case Node::Kind::Conditional: return operand(0) != 0 ? operand(1) : operand(2);
    case Node::Kind::Call: {
        if (node.operands.size() == 1) return unaryFunctions().find(node.op)->second(operand(0));
        const double a = operand(0), b = operand(1);
        if (node.op == "pow") return std::pow(a, b);
        // fmin and fmax pass over a NaN when the other argument is a number: min of NaN and 3 is
        // 3.
        if (node.op == "min") return std::fmin(a, b);
        if (node.op == "max") return std::fmax(a, b);
        return std::atan2(a, b);
    }
    case Node::Kind::Binary: {
        const std::string &op = node.op;
        // && and || come before both operands are computed below, so the right side is skipped
        // once the left side decides.
        if (op == "&&") return operand(0) != 0 && operand(1) != 0 ? 1.0 : 0.0;
        if (op == "||") return operand(0) != 0 || operand(1) != 0 ? 1.0 : 0.0;
        const double a = operand(0), b = operand(1);
        if (op == "+") return a + b;
        if (op == "-") return a - b;
        if (op == "*") return a * b;
        if (op == "/") return a / b;
        // The result takes the sign of the left operand: -7 % 3 is -1.
        if (op == "%") return std::fmod(a, b);
        if (op == "<") return a < b;
        if (op == "<=") return a <= b;
        if (op == ">") return a > b;
        if (op == ">=") return a >= b;
        if (op == "==") return a == b;
        // What remains is !=. An operator added to the parser needs a branch above, or it would be
        // computed as an inequality.
        return a != b;
    }
    }
    return 0;
}

} // namespace

// Defined here because destroying root_ needs the complete Node, which the header only declares.
QCMathExpression::~QCMathExpression() = default;

std::unique_ptr<QCMathExpression> QCMathExpression::parse(std::string_view text, std::string *error) {
    // The cap also bounds the height of trees from long operator chains. These lean to the left
    // and add no parser depth, yet evaluateNode recurses once for each operator in them.
    if (text.size() > kMaximumLength) {
        if (error) *error = "expression longer than " + std::to_string(kMaximumLength) + " bytes";
        return nullptr;
    }
    // The constructor is private, so make_unique could not call it.
    std::unique_ptr<QCMathExpression> expression(new QCMathExpression);
    Parser parser(text, expression->variables_);
    expression->root_ = parser.parseAll();
    if (!expression->root_) {
        if (error) *error = parser.error.empty() ? "empty expression" : parser.error;
        // Dropping the expression also drops the variable names collected before the failure.
        return nullptr;
    }
    return expression;
}

// root_ is never null here, as parse hands out an expression only once it has a tree.
double QCMathExpression::evaluate(const std::vector<double> &values) const { return evaluateNode(*root_, values); }

} // namespace zuv
