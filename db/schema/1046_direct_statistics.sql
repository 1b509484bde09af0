-- The inputs of the direct-statistics editor. Its measure tree is the tree of
-- fixed and designed measures (T_MANAGER_MEASURE) seen as categories and the
-- measures under them, so both editors offer the same measures. T_LINKTOSQL
-- names, per information set, the join a direct-statistics cell query uses
-- for it instead of the join found through the information-set links; it
-- ships empty, as those links cover the standard structure.

CREATE VIEW T_MEASURE_CATEGORY AS
  SELECT MEASUREID AS CATEGORYID, PARENTID, MEASURENAME AS NAME, REMARKS, SORTID AS QUEUE
    FROM T_MANAGER_MEASURE
   WHERE ISCATEGORY = '1';

CREATE VIEW T_STATISTIC_MEASURE AS
  SELECT MEASUREID, PARENTID AS CATEGORYID, MEASURENAME AS NAME, CONDITION AS SQLSEGMENT,
         FROMTABLE AS TABLENAME, REMARKS, SORTID AS QUEUE
    FROM T_MANAGER_MEASURE
   WHERE ISCATEGORY <> '1';

CREATE TABLE T_LINKTOSQL (
  TABLENAME       varchar(64)   NOT NULL,
  SQLSEGMENT      text          NOT NULL DEFAULT '',
  QUEUE           integer       DEFAULT 0,
  REMARKS         varchar(1000) DEFAULT ''
);
CREATE INDEX T_LINKTOSQL_TABLENAME ON T_LINKTOSQL (TABLENAME);
