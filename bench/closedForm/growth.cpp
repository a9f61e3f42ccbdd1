// How the closed form's time grows: median time of one evaluation with
// derivatives (one Newton iteration's work for a group) for groups of N
// members holding H signatures, 30% of them holding value 1, at a point
// where the signatures' shares of value 1 spread from 0.1 to 0.5. Prints a
// markdown table. Built by bench/closedForm/run; not part of the tests.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "linkage/closedForm.h"

int main() {
  std::printf("| members N | signatures H | one evaluation with derivatives (ms) |\n|---|---|---|\n");
  for (int n : {100, 1000, 5000, 20000}) {
    for (int h : {1, 10, 70, 300}) {
      if (h * 2 > n) continue;
      closedFormShape shape;
      shape.noOfMember = n;
      shape.noOfOne = n * 3 / 10;
      shape.noOfUnsigned = n / 10;
      int left = n - shape.noOfUnsigned;
      for (int s = 0; s < h; ++s) {
        shape.held.push_back(s);
        shape.count.push_back(s + 1 == h ? left : (n - shape.noOfUnsigned) / h);
        left -= shape.count.back();
      }
      std::vector<float> x;
      for (int s = 0; s < h; ++s) {
        const float p = 0.1f + 0.4f * s / std::max(1, h - 1);
        x.push_back(1 - p);
        x.push_back(p);
      }
      std::vector<double> ms;
      double sink = 0;
      for (int r = 0; r < 5; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        const closedFormValues v = closedForm_evaluate(shape, x.data(), true);
        const auto t1 = std::chrono::steady_clock::now();
        sink += v.prob[0];
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      }
      std::sort(ms.begin(), ms.end());
      std::printf("| %d | %d | %.3f |\n", n, h, ms[2]);
      if (sink != sink) std::printf("(NaN)\n");
    }
  }
}
