/* An extension library as a user would write one: the argument record is 16 bytes (value,
   type, mark, length, second dimension), a text's value is the address of its characters. */
#include <stdint.h>
#include <string.h>

struct argument {
    union {
        int32_t i;
        double r;
        char c;
        void* p;
    } value;
    int16_t type, mark, length, second_dimension;
};

static double (*output_value)(int, int);
static int (*run_command)(const char*, int);
static void* (*lens_item)(int, int, int);

int InitLibrary(double (*a)(int, int), int (*b)(const char*, int), void* (*c)(int, int, int))
{
    output_value = a;
    run_command = b;
    lens_item = c;
    return 0;
}

/* Doubles the real given by reference and runs the text as a command line. */
int twice_and_run(int count, struct argument** args)
{
    if (count < 2 || args[0]->type != 2 || args[1]->type != 3 || !args[1]->value.p) return -1;
    args[0]->value.r *= 2;
    run_command((const char*)args[1]->value.p, 0);
    return 0;
}

/* Writes the value of output row 1, column 1 and lens variable 137 of surface 1 into the two
   reals given by reference. */
int probe(int count, struct argument** args)
{
    if (count < 2) return -1;
    args[0]->value.r = output_value(1, 1);
    double* thickness = (double*)lens_item(137, 1, 0);
    args[1]->value.r = thickness ? *thickness : -1.0;
    return 0;
}
