/*
 * What an exception filter answers.
 */
#ifndef STANDIN_EXCPT_H
#define STANDIN_EXCPT_H

#define EXCEPTION_EXECUTE_HANDLER 1
#define EXCEPTION_CONTINUE_SEARCH 0
#define EXCEPTION_CONTINUE_EXECUTION (-1)

#endif /* STANDIN_EXCPT_H */
