common %%
#define D(x) x x

%%
fragment PS %%
void main() { float a = D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(D(1)))))))))))))))))))))))))))))))))))))))); }
%%
technique T { pass { fragment = PS; } }
