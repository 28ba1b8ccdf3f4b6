#!/usr/bin/env python3
# The literals of sampling_test.cpp, computed without the code under test:
# the standard's mt19937_64 written out (checked against the standard's own
# anchor, its 10000th output from the default seed), Lemire's bounded draw
# and Floyd's sample. Run: python3 reference_sampling.py
M=(1<<64)-1
class MT64:
    def __init__(s,seed):
        s.mt=[0]*312; s.mt[0]=seed&M
        for i in range(1,312):
            s.mt[i]=(6364136223846793005*(s.mt[i-1]^(s.mt[i-1]>>62))+i)&M
        s.i=312
    def next(s):
        if s.i>=312:
            for k in range(312):
                x=(s.mt[k]&0xFFFFFFFF80000000)|(s.mt[(k+1)%312]&0x7FFFFFFF)
                xa=x>>1
                if x&1: xa^=0xB5026F5AA96619E9
                s.mt[k]=s.mt[(k+156)%312]^xa
            s.i=0
        x=s.mt[s.i]; s.i+=1
        x^=(x>>29)&0x5555555555555555
        x^=(x<<17)&0x71D67FFFEDA60000
        x^=(x<<37)&0xFFF7EEE000000000
        x^=x>>43
        return x&M
def below(r,b):
    m=r.next()*b; l=m&M
    if l<b:
        t=((1<<64)-b)%b
        while l<t:
            m=r.next()*b; l=m&M
    return m>>64
def floyd(n,k,r):
    if k>=n: return list(range(n))
    S=set()
    for j in range(n-k,n):
        t=below(r,j+1)
        S.add(j if t in S else t)
    return sorted(S)
r=MT64(5489)
v=[r.next() for _ in range(10000)]
print("10000th", v[-1])
r=MT64(20270103); print("floyd(1000,10)", floyd(1000,10,r))
r=MT64(42); print("below(6) x8", [below(r,6) for _ in range(8)])
# stratified: strata sizes 6,3,1 (allocation for 5: 3,1.5->?,0.5) drawn in order with one generator
r=MT64(7); print("strata", floyd(6,3,r), floyd(3,2,r), floyd(1,0,r))
