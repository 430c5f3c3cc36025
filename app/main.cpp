/*
 * Hands the command line to RunTollgate and returns its exit code.
 */
#include "app/Application.h"

int main(int argc, char** argv) {
    return tollgate::RunTollgate(argc, argv);
}
