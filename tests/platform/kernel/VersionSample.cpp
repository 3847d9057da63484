// A program that only carries a version block, for the version-info tests.
int main()
{
    return 0;
}
