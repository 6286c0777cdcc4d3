// Single-precision results of sums, products and quotients of exact operands (32-bit integers
// or floats), rounded once: an integer operand is not rounded to float before the operation.
#pragma once

namespace kx {

float rounded_sum(double a, double b);
float rounded_product(double a, double b);
float rounded_quotient(double a, double b);  // b is not 0

}  // namespace kx
