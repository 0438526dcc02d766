// The benchmark's text: figures formatted as printf formats them, and its complaints.
#pragma once

#include <string>

// `format` filled in as printf fills it; throws when the C library cannot.
std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes `text` to stderr, as it is.
void Complain(const std::string& text);
