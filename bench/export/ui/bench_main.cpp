/*
 * Runs the registered benchmarks under a QApplication, which widgets cannot do without.
 */
#include "bench_main.h"

#include <QApplication>

int main(int argc, char **argv) { return tavrin::runBenchmarks<QApplication>(argc, argv); }
