#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

Spread SpreadOf(std::vector<double> values) {
    Spread s{.count = values.size()};
    if (values.empty()) {
        return s;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    const auto p99 = static_cast<std::size_t>(std::ceil(0.99 * double(n)));
    s.p99 = values[std::min(n, std::max<std::size_t>(p99, 1)) - 1];
    s.worst = values.back();
    return s;
}

void AddSpread(Report& report, const Figure& figure, const Spread& spread,
               const std::string& medianBound, bool p99) {
    const std::string of = "n=" + std::to_string(spread.count);
    const auto add = [&](const char* which, double value, const std::string& bound) {
        Figure f = figure;
        f.name += which;
        f.value = spread.count > 0 ? std::optional(value) : std::nullopt;
        f.bound = bound;
        f.note = figure.note.empty() ? of : figure.note + "; " + of;
        report.figures.push_back(f);
    };
    add(", median", spread.median, medianBound);
    if (p99) {
        add(", 99th percentile", spread.p99, "");
    }
    add(", worst", spread.worst, figure.bound);
}

namespace {

std::string Value(const Figure& figure) {
    if (!figure.value) {
        return "-";
    }
    char text[48];
    const double v = *figure.value;
    if (figure.unit == "KiB" || (figure.unit.empty() && v == std::floor(v))) {
        std::snprintf(text, sizeof text, "%.0f", v);
    } else if (figure.unit.empty()) {
        std::snprintf(text, sizeof text, "%.2f", v);
    } else if (figure.unit == "s") {
        std::snprintf(text, sizeof text, "%.4f", v);
    } else if (std::fabs(v) < 10) {
        std::snprintf(text, sizeof text, "%.3f", v);
    } else {
        std::snprintf(text, sizeof text, "%.1f", v);
    }
    return figure.unit.empty() ? text : std::string(text) + " " + figure.unit;
}

std::string Cell(const Figure* figure) {
    if (figure == nullptr) {
        return "";
    }
    if (!figure->value) {
        return "- (" + figure->note + ")";
    }
    return Value(*figure);
}

template <typename T>
void AddOnce(std::vector<T>& list, const T& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) {
        list.push_back(item);
    }
}

// What each build says, once when they all say the same, else build by build.
std::string OncePerBuild(const std::vector<std::pair<std::string, std::string>>& said) {
    const bool same = std::all_of(said.begin(), said.end(), [&](const auto& entry) {
        return entry.second == said[0].second;
    });
    if (said.empty() || same) {
        return said.empty() ? "" : said[0].second;
    }
    std::string text;
    for (const auto& [build, what] : said) {
        if (!what.empty()) {
            text += (text.empty() ? "" : "; ") + build + ": " + what;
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
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", *value);
    return text;
}

}  // namespace

void PrintTable(const Report& report) {
    for (const auto& [name, value] : report.machine) {
        std::printf("%s: %s\n", name.c_str(), value.c_str());
    }
    std::vector<std::string> builds, names;
    for (const auto& f : report.figures) {
        AddOnce(builds, f.build);
        AddOnce(names, f.name);
    }
    const auto find = [&](const std::string& build, const std::string& name) -> const Figure* {
        for (const auto& f : report.figures) {
            if (f.build == build && f.name == name) {
                return &f;
            }
        }
        return nullptr;
    };
    std::printf("\n%-66s", "figure");
    for (const auto& build : builds) {
        std::printf(" %14s", build.c_str());
    }
    std::printf("   goal or bound (notes)\n");
    for (const auto& name : names) {
        std::printf("%-66s", name.c_str());
        std::vector<std::pair<std::string, std::string>> bounds, notes;
        for (const auto& build : builds) {
            const Figure* f = find(build, name);
            std::printf(" %14s", Cell(f).c_str());
            if (f != nullptr) {
                bounds.emplace_back(build, f->bound);
                notes.emplace_back(build, f->value ? f->note : "");
            }
        }
        std::string trailer = OncePerBuild(bounds);
        if (const std::string said = OncePerBuild(notes); !said.empty()) {
            trailer += (trailer.empty() ? "(" : " (") + said + ")";
        }
        std::printf("   %s\n", trailer.c_str());
    }
}

namespace {

// Each item on a line of its own, so that a line-minded script can pick them out.
template <typename Item, typename Print>
void PrintJsonLines(const std::vector<Item>& items, Print print) {
    const char* separator = "\n";
    for (const auto& item : items) {
        std::printf("%s    ", separator);
        print(item);
        separator = ",\n";
    }
    std::printf("\n  ");
}

}  // namespace

void PrintJson(const Report& report) {
    std::printf("{\n  \"machine\": {");
    PrintJsonLines(report.machine, [](const auto& entry) {
        std::printf("%s: %s", Json(entry.first).c_str(), Json(entry.second).c_str());
    });
    std::printf("},\n  \"figures\": [");
    PrintJsonLines(report.figures, [](const Figure& f) {
        std::printf(
            "{\"build\": %s, \"name\": %s, \"value\": %s, \"unit\": %s, \"bound\": %s, "
            "\"note\": %s}",
            Json(f.build).c_str(), Json(f.name).c_str(), JsonNumber(f.value).c_str(),
            Json(f.unit).c_str(), Json(f.bound).c_str(), Json(f.note).c_str());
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
