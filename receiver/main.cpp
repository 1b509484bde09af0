#include <cstdio>

int main()
{
    std::fprintf(stderr, "receiver: the data-receiving service is not available yet.\n");
    return 1;
}
