
class S{P() = 0