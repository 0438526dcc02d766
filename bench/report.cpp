/*
 * Reduces samples to figures, judges each figure against its goal, and prints the result as a text
 * table, as JSON or as a list of misses. SpreadOf boils a sample down to three numbers, and
 * AddSpread appends them to the Report as figures of their own. The printing functions leave the
 * Report unchanged and work out limits and verdicts through VerdictOf as they go. No verdict is
 * stored, and one relative to a baseline depends on the figures the report holds by then, so
 * printing has to wait until the measurements are in.
 */
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "formatted.h"

// Takes its argument by value because it sorts it. An empty sample gives zeros and a count of 0,
// which AddSpread turns into figures without a value.
Spread SpreadOf(std::vector<double> values) {
    Spread s{.count = values.size()};
    if (values.empty()) {
        return s;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An even count has no middle element, so the two around the middle are averaged: of 4 values
    // those at indexes 1 and 2, of 5 values just the one at index 2.
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    // The rank counts from 1. With 200 values it is 198, so index 197 is taken and two values lie
    // above it; with 24 values 23.76 rounds up to 24, which is the worst value itself.
    const auto p99 = static_cast<std::size_t>(std::ceil(0.99 * double(n)));
    s.p99 = values[std::min(n, std::max<std::size_t>(p99, 1)) - 1];
    s.worst = values.back();
    return s;
}

void AddSpread(Report& report, const Figure& figure, const Spread& spread,
               const std::optional<Goal>& median, const std::optional<Goal>& worst, bool p99) {
    const std::string of = "n=" + std::to_string(spread.count);
    const auto add = [&](const char* which, double value, const std::optional<Goal>& goal) {
        // Build and unit carry over from the caller's figure, while the value and goal it holds
        // are replaced. Its note is kept in front of the sample size, as in "median; n=24".
        Figure f = figure;
        f.name += which;
        f.value = spread.count > 0 ? std::optional(value) : std::nullopt;
        f.goal = goal;
        f.note = figure.note.empty() ? of : figure.note + "; " + of;
        report.figures.push_back(f);
    };
    add(", median", spread.median, median);
    if (p99) {
        add(", 99th percentile", spread.p99, std::nullopt);
    }
    add(", worst", spread.worst, worst);
}

namespace {

// Names must match in full, so a goal relative to a spread has to name the suffix too, as in "...,
// median". The first match wins. The result points into report.figures, so adding a figure may
// leave it dangling.
const Figure* Find(const Report& report, const std::string& build, const std::string& name) {
    for (const auto& f : report.figures) {
        if (f.build == build && f.name == name) {
            return &f;
        }
    }
    return nullptr;
}

// The goal's limit in the figure's own terms: over the baseline's value when it has one.
std::optional<double> Limit(const Report& report, const Figure& figure) {
    if (!figure.goal) {
        return std::nullopt;
    }
    if (figure.goal->baseline.empty()) {
        return figure.goal->limit;
    }
    // Looked up only when a verdict or bound is wanted, so the baseline may be added after the
    // figure it bounds, as MeasureStartUp does. With a baseline of 0.5 ms and a limit of 0.3, the
    // bound is 0.8 ms.
    const Figure* baseline = Find(report, figure.build, figure.goal->baseline);
    if (baseline == nullptr || !baseline->value) {
        return std::nullopt;
    }
    return *baseline->value + figure.goal->limit;
}

const char* VerdictWord(Verdict verdict) {
    switch (verdict) {
        case Verdict::Met:
            return "met";
        case Verdict::Missed:
            return "MISSED";
        case Verdict::Unmeasured:
            return "unmeasured";
        case Verdict::NoGoal:
            break;
    }
    return "";
}

std::string Number(double v, const std::string& unit) {
    std::string text;
    // Whole counts print without decimals and other counts with two: 4 gives "4", 4.25 gives
    // "4.25". Units other than KiB and s get three decimals below 10 and one from there on: "0.720
    // ms", but "12.3 ms".
    if (unit == "KiB" || (unit.empty() && v == std::floor(v))) {
        text = Formatted("%.0f", v);
    } else if (unit.empty()) {
        text = Formatted("%.2f", v);
    } else if (unit == "s") {
        text = Formatted("%.4f", v);
    } else if (std::fabs(v) < 10) {
        text = Formatted("%.3f", v);
    } else {
        text = Formatted("%.1f", v);
    }
    return unit.empty() ? text : text + " " + unit;
}

std::string GoalText(const Figure& figure) {
    if (!figure.goal) {
        return "";
    }
    const Goal& g = *figure.goal;
    const std::string limit =
        Formatted("%g%s%s", g.limit, figure.unit.empty() ? "" : " ", figure.unit.c_str());
    std::string text = g.direction == Goal::Direction::AtMost ? "<= " : ">= ";
    text += g.baseline.empty() ? limit : g.baseline + " + " + limit;
    return g.why.empty() ? text : text + ": " + g.why;
}

std::string Cell(const Report& report, const Figure* figure) {
    if (figure == nullptr) {
        return "";
    }
    // A figure without a value shows its note in the cell itself, as in "- (strace not found)".
    if (!figure->value) {
        return "- (" + figure->note + ")";
    }
    const std::string verdict = VerdictWord(VerdictOf(report, *figure));
    return Number(*figure->value, figure->unit) + (verdict.empty() ? "" : " " + verdict);
}

template <typename T>
void AddOnce(std::vector<T>& list, const T& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) {
        list.push_back(item);
    }
}

// What each build says, once when they all say the same, else build by build.
std::string OncePerBuild(const std::vector<std::pair<std::string, std::string>>& said) {
    // An empty text counts as different from the others but is not printed: "a" for native and ""
    // for Wine gives "native: a". On an empty list the lambda is not called, so said[0] is not
    // read.
    const bool same = std::all_of(said.begin(), said.end(), [&](const auto& entry) {
        return entry.second == said[0].second;
    });
    if (said.empty() || same) {
        return said.empty() ? "" : said[0].second;
    }
    std::string text;
    for (const auto& [build, what] : said) {
        if (!what.empty()) {
            text += text.empty() ? "" : "; ";
            text += build + ": ";
            text += what;
        }
    }
    return text;
}

std::string Json(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + '"';
}

std::string JsonNumber(std::optional<double> value) {
    if (!value) {
        return "null";
    }
    return Formatted("%.4f", *value);
}

std::string JsonGoal(const Report& report, const Figure& f) {
    if (!f.goal) {
        return "null";
    }
    const Goal& g = *f.goal;
    return std::string("{\"direction\": ") +
           (g.direction == Goal::Direction::AtMost ? "\"at_most\"" : "\"at_least\"") +
           ", \"limit\": " + JsonNumber(g.limit) +
           ", \"baseline\": " + (g.baseline.empty() ? "null" : Json(g.baseline)) +
           ", \"bound\": " + JsonNumber(Limit(report, f)) + ", \"why\": " + Json(g.why) + "}";
}

// Each item on a line of its own, so that a line-minded script can pick them out.
template <typename Item, typename Print>
void PrintJsonLines(const std::vector<Item>& items, Print print) {
    // The separator goes before each item and gains its comma only after the first, so the last
    // item has no trailing comma, which JSON forbids.
    const char* separator = "\n";
    for (const auto& item : items) {
        std::printf("%s    ", separator);
        print(item);
        separator = ",\n";
    }
    std::printf("\n  ");
}

}  // namespace

Verdict VerdictOf(const Report& report, const Figure& figure) {
    if (!figure.goal) {
        return Verdict::NoGoal;
    }
    const auto limit = Limit(report, figure);
    // A missing value or baseline is kept apart from a miss, so PrintMisses does not count it and
    // it does not fail a --check run.
    if (!figure.value || !limit) {
        return Verdict::Unmeasured;
    }
    const bool met = figure.goal->direction == Goal::Direction::AtMost ? *figure.value <= *limit
                                                                       : *figure.value >= *limit;
    return met ? Verdict::Met : Verdict::Missed;
}

void PrintTable(const Report& report) {
    for (const auto& [name, value] : report.machine) {
        std::printf("%s: %s\n", name.c_str(), value.c_str());
    }
    std::vector<std::string> builds, names;
    for (const auto& f : report.figures) {
        // Rows and columns keep the order in which names and builds first appear in the report.
        AddOnce(builds, f.build);
        AddOnce(names, f.name);
    }
    std::printf("\n%-72s", "figure");
    for (const auto& build : builds) {
        std::printf(" %18s", build.c_str());
    }
    std::printf("   goal (notes)\n");
    for (const auto& name : names) {
        std::printf("%-72s", name.c_str());
        std::vector<std::pair<std::string, std::string>> goals, notes;
        for (const auto& build : builds) {
            const Figure* f = Find(report, build, name);
            std::printf(" %18s", Cell(report, f).c_str());
            if (f != nullptr) {
                goals.emplace_back(build, GoalText(*f));
                // The note of a figure without a value is already in its cell, so it is left out
                // of the trailer.
                notes.emplace_back(build, f->value ? f->note : "");
            }
        }
        std::string trailer = OncePerBuild(goals);
        if (const std::string said = OncePerBuild(notes); !said.empty()) {
            trailer += (trailer.empty() ? "(" : " (") + said + ")";
        }
        std::printf("   %s\n", trailer.c_str());
    }
}

void PrintJson(const Report& report) {
    std::printf("{\n  \"machine\": {");
    PrintJsonLines(report.machine, [](const auto& entry) {
        std::printf("%s: %s", Json(entry.first).c_str(), Json(entry.second).c_str());
    });
    std::printf("},\n  \"figures\": [");
    PrintJsonLines(report.figures, [&](const Figure& f) {
        // The word is empty when the figure has no goal, and is then written as null.
        const char* verdict = VerdictWord(VerdictOf(report, f));
        std::printf(
            "{\"build\": %s, \"name\": %s, \"value\": %s, \"unit\": %s, \"goal\": %s, "
            "\"verdict\": %s, \"note\": %s}",
            Json(f.build).c_str(), Json(f.name).c_str(), JsonNumber(f.value).c_str(),
            Json(f.unit).c_str(), JsonGoal(report, f).c_str(),
            *verdict == '\0' ? "null" : Json(verdict).c_str(), Json(f.note).c_str());
    });
    std::printf("],\n  \"esc_runs\": [");
    PrintJsonLines(report.escRuns, [](const EscRun& run) {
        std::printf(
            "{\"build\": %s, \"terminal\": %s, \"pushed\": %s, \"phase_ms\": %.3f, "
            "\"esc_to_newline_ms\": %.3f, \"tick_late_ms\": %.3f}",
            Json(run.build).c_str(), Json(run.terminal).c_str(), run.pushed ? "true" : "false",
            run.phaseMs, run.toNewlineMs, run.tickLateMs);
    });
    std::printf("]\n}\n");
}

std::size_t PrintMisses(const Report& report) {
    std::size_t missed = 0;
    for (const auto& f : report.figures) {
        if (VerdictOf(report, f) == Verdict::Missed) {
            // Reading the value needs no test here, since VerdictOf returns Missed only for a
            // figure that has one.
            Complain("star_bench: " + f.build + ", " + f.name + ": " + Number(*f.value, f.unit) +
                     ", goal " + GoalText(f) + "\n");
            ++missed;
        }
    }
    return missed;
}
